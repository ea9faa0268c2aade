#include "tools/UartReceiver.h"

#include <cstdint>

#include "programmer/DUZAvid.h"

UartPoll UartReceiver::Poll()
{
    UartPoll poll;
    uint8_t waiting = 0;
    switch (m_prog.UARTGetWaiting(&waiting))
    {
    case ExtensionResult::Failed:
        poll.outcome = UartPoll::Lost;
        return poll;
    case ExtensionResult::Unsupported:
        poll.outcome = UartPoll::Unsupported;
        return poll;
    case ExtensionResult::Ok:
        break;
    }
    if (waiting == 0)
        return poll;

    uint8_t buffer[256];
    int received = 0;
    if (!m_prog.UARTReadData(buffer, waiting, &received))
    {
        poll.outcome = UartPoll::ReadFailed;
        return poll;
    }
    poll.outcome = UartPoll::Received;
    poll.text = m_decoder.Feed(buffer, static_cast<size_t>(received));
    return poll;
}
