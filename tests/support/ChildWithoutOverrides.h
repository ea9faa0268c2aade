#pragma once
// Runs a check in a child process that obeys file permissions even as root
// (tests run as root in CI): the capabilities that override them are dropped
// in the child before the check.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace testenv
{
// Expects `check()` in that child to return `expected`.
template <typename Check> void ExpectInChildWithoutOverrides(Check check, bool expected = true)
{
    testing::FLAGS_gtest_death_test_style = "fast";
    const auto child = [&check] {
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        __user_cap_data_struct data[2] = {};
        if (syscall(SYS_capget, &header, data) == 0)
        {
            const uint32_t overrides = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH) | (1u << CAP_FOWNER);
            data[0].effective &= ~overrides;
            data[0].permitted &= ~overrides;
            syscall(SYS_capset, &header, data);
        }
        std::_Exit(check() ? 0 : 1);
    };
    EXPECT_EXIT(child(), testing::ExitedWithCode(expected ? 0 : 1), "");
}
}
