#pragma once

#include <wx/string.h>

#include "tools/UartText.h"

class DUZAvid;

// What one polling step of the UART bridge found.
struct UartPoll
{
    enum Outcome
    {
        Idle,        // nothing waiting
        Received,    // `text` holds what arrived (it can be empty: half a character)
        ReadFailed,  // bytes were waiting but reading them failed
        Unsupported, // the firmware has no UART extension
        Lost,        // the programmer no longer answers
    };
    Outcome outcome = Idle;
    wxString text;
};

// Polls the programmer's UART bridge: asks how many bytes wait, reads them
// and decodes them across polls. The bridge must have been started.
class UartReceiver
{
public:
    explicit UartReceiver(DUZAvid& programmer) : m_prog(programmer) {}

    UartPoll Poll();

private:
    DUZAvid& m_prog;
    Utf8StreamDecoder m_decoder;
};
