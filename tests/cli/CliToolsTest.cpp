// The console's UART command against the virtual USBasp in this process, so
// the test sees every request the command makes.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include <usbasp_sim/Sim.h>

#include "CliCommands.h"
#include "CliTools.h"

namespace
{
constexpr int kUartRead = 0x44;

std::string ReadBack(std::FILE* file)
{
    std::string text;
    std::rewind(file);
    for (int c = std::fgetc(file); c != EOF; c = std::fgetc(file))
        text += static_cast<char>(c);
    return text;
}
}

// A programmer that stops answering at any request ends the command as lost,
// and nothing is asked of it after the request that failed: not the text to
// send after a read that failed, not the stop of the bridge.
TEST(UartCommand, StopsAtTheFirstRequestThatFails)
{
    CliOptions options;
    options.command = CliCommand::Uart;
    options.sendText = "hello";
    options.listenSeconds = 0;
    options.port = "";
    bool readFailed = false;
    for (int answered = 0; answered <= 8; ++answered)
    {
        SCOPED_TRACE(answered);
        usbasp_sim::Reset();
        ASSERT_TRUE(usbasp_sim::SetFaults("unplug-after=" + std::to_string(answered)));
        std::FILE* out = std::tmpfile();
        std::FILE* err = std::tmpfile();
        ASSERT_TRUE(out && err);

        const int status = RunUartCommand(options, out, err);

        const std::string errors = ReadBack(err);
        std::fclose(out);
        std::fclose(err);
        const auto log = usbasp_sim::RequestLog();
        ASSERT_FALSE(log.empty());
        size_t failed = 0;
        while (failed < log.size() && log[failed].result >= 0)
            ++failed;
        if (failed == log.size())
        {
            EXPECT_EQ(status, CLI_OK) << errors;
            continue;
        }
        readFailed |= log[failed].request == kUartRead;
        EXPECT_EQ(failed, log.size() - 1) << "request 0x" << std::hex << log.back().request
                                          << " after the failed one";
        EXPECT_EQ(status, CLI_TASK_FAILED);
        EXPECT_NE(errors.find("vornix-avr-cli: the USBasp stopped answering (was it unplugged?)\n"),
                  std::string::npos)
            << errors;
    }
    EXPECT_TRUE(readFailed) << "no row failed at the read of what the target sent";
}
