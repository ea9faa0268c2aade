#include "CliTools.h"

#include <chrono>
#include <string>

#include <wx/string.h>
#include <wx/utils.h>

#include "CliCommands.h"
#include "ProgrammerListing.h"
#include "StopOnInterrupt.h"
#include "programmer/AccessHint.h"
#include "programmer/DUZAvid.h"
#include "tools/Tilt.h"
#include "tools/UartReceiver.h"
#include "tools/UartText.h"

namespace
{
int Fail(std::FILE* err, const wxString& reason)
{
    std::fprintf(err, "vornix-avr-cli: %s\n", static_cast<const char*>(reason.utf8_str()));
    return CLI_TASK_FAILED;
}

const char kLost[] = "the USBasp stopped answering (was it unplugged?)";

bool OpenProgrammer(DUZAvid& programmer, const CliOptions& options, std::FILE* err)
{
    const std::string port = ChosenPort(options);
    if (CheckChosenProgrammer(port, err) != CLI_OK)
        return false;
    programmer.SetPort(port);
    if (programmer.Open())
        return true;
    Fail(err, wxString("no USBasp found. ") + ProgrammerAccessHint());
    return false;
}

// CLI_OK for an MPU6050 request that worked, else the failure said on `err`.
int Mpu6050Status(ExtensionResult result, std::FILE* err)
{
    switch (result)
    {
    case ExtensionResult::Ok:
        return CLI_OK;
    case ExtensionResult::Unsupported:
        return Fail(err, "this USBasp's firmware has no MPU6050 support (its requests get no answer)");
    case ExtensionResult::Failed:
        break;
    }
    return Fail(err, kLost);
}

using Clock = std::chrono::steady_clock;
}

int RunUartCommand(const CliOptions& options, std::FILE* out, std::FILE* err)
{
    DUZAvid programmer;
    if (!OpenProgrammer(programmer, options, err))
        return CLI_TASK_FAILED;
    if (!programmer.UARTStart())
        return Fail(err, kLost);

    UartReceiver receiver(programmer);
    StopOnInterrupt interrupt;
    const auto end = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                        std::chrono::duration<double>(options.listenSeconds));
    // What is still arriving when the time is up is printed, for at most a second more.
    const auto latest = end + std::chrono::seconds(1);
    bool sent = !options.sendText.has_value();
    int status = CLI_OK;
    for (;;)
    {
        // A firmware without the bridge would take the text silently, so the
        // first poll comes before the send.
        const UartPoll poll = receiver.Poll();
        if (poll.outcome == UartPoll::Unsupported)
        {
            status = Fail(err, "this USBasp's firmware has no UART bridge (its requests get no answer)");
            break;
        }
        // A script cannot tell a lost byte from none: a read that fails
        // ends the run before anything is sent.
        if (poll.outcome == UartPoll::Lost || poll.outcome == UartPoll::ReadFailed)
            return Fail(err, kLost); // nobody left to stop the bridge
        if (!poll.text.empty())
        {
            std::fputs(poll.text.utf8_str(), out);
            std::fflush(out);
        }
        if (!sent)
        {
            // The bridge answered the poll before, so a send that fails is a
            // programmer that stopped answering.
            if (!programmer.UARTSend(ToSevenBitAscii(wxString::FromUTF8(*options.sendText)).c_str()))
                return Fail(err, kLost); // nobody left to stop the bridge
            sent = true;
            continue; // at least one poll after the send
        }
        const auto now = Clock::now();
        if (interrupt.Stopped() || now >= latest || (now >= end && poll.outcome == UartPoll::Idle))
            break;
        wxMilliSleep(10);
    }
    // A stop that fails is an error like any other: the bridge may still run.
    if (!programmer.UARTStop() && status == CLI_OK)
        status = Fail(err, kLost);
    return status;
}

int RunMpu6050Command(const CliOptions& options, std::FILE* out, std::FILE* err)
{
    DUZAvid programmer;
    if (!OpenProgrammer(programmer, options, err))
        return CLI_TASK_FAILED;
    if (const int status = Mpu6050Status(programmer.MPU6050Start(), err))
        return status;

    StopOnInterrupt interrupt;
    for (long i = 0; i < options.readingCount && !interrupt.Stopped(); ++i)
    {
        if (i > 0)
            wxMilliSleep(100);
        if (const int status = Mpu6050Status(programmer.MPU6050TakeReadings(), err))
            return status;
        wxString line;
        const char* const names[] = {"X", "Y", "Z"};
        const int values[] = {programmer.GetAccelX(), programmer.GetAccelY(), programmer.GetAccelZ()};
        for (int axis = 0; axis < 3; ++axis)
            line += wxString::Format(L"%s%s %4d %4d\u00B0", axis ? "  " : "", names[axis], values[axis],
                                     TiltAngle(ClampAccel(values[axis])));
        std::fprintf(out, "%s\n", static_cast<const char*>(line.utf8_str()));
        std::fflush(out);
    }
    return CLI_OK;
}
