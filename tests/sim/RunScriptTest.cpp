// scripts/lib/usbasp.sh: the virtual USBasp only when no real one is attached.
#include <string>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/Shell.h"
#include "support/TestEnv.h"
#include "support/TestFiles.h"

namespace
{
// Runs the function with a stand-in lsusb that finds a USBasp or not, and
// returns what it printed followed by the resulting LD_PRELOAD.
std::string RunWithLsusb(bool realProgrammer)
{
    const std::string dir = testenv::MakeTempDir("runscript");
    const std::string lsusb = dir + "/lsusb";
    testenv::WriteFile(lsusb, std::string("#!/bin/sh\n") +
                                  (realProgrammer ? "echo 'Bus 001 Device 004: ID 16c0:05dc'\nexit 0\n" : "exit 1\n"));
    chmod(lsusb.c_str(), 0755);
    const std::string build = dir + "/build";
    mkdir(build.c_str(), 0755);
    mkdir((build + "/sim").c_str(), 0755);
    testenv::WriteFile(build + "/sim/libusbasp-sim.so", "");
    const std::string command = "env -u USBASP_SIM_STATE -u LD_PRELOAD USBASP_SIM_CHIP=ATtiny85 PATH=" + dir +
                                ":/usr/bin:/bin BUILD_DIR=" + build + " bash -c 'set -euo pipefail; source " +
                                testenv::TestDir() + "/../scripts/lib/usbasp.sh; vornix_use_virtual_usbasp_if_needed;" +
                                " vornix_use_virtual_usbasp_if_needed >/dev/null; echo \"LD_PRELOAD=${LD_PRELOAD:-}\"'";
    std::string output;
    testenv::RunCapturingOutput(command, output);
    return output;
}
}

TEST(RunScript, PreloadsTheVirtualUsbaspOnlyWithoutARealOne)
{
    const std::string virtualRun = RunWithLsusb(false);
    EXPECT_NE(virtualRun.find("virtual USBasp (chip ATtiny85"), std::string::npos) << virtualRun;
    EXPECT_NE(virtualRun.find("/vornix-avr/usbasp-sim.state"), std::string::npos) << virtualRun;
    const auto preload = virtualRun.substr(virtualRun.find("LD_PRELOAD="));
    EXPECT_NE(preload.find("/build/sim/libusbasp-sim.so\n"), std::string::npos) << virtualRun;
    EXPECT_EQ(preload.find(':'), std::string::npos) << "preloaded once: " << preload;

    const std::string realRun = RunWithLsusb(true);
    EXPECT_NE(realRun.find("real programmer"), std::string::npos) << realRun;
    EXPECT_NE(realRun.find("LD_PRELOAD=\n"), std::string::npos) << realRun;
}
