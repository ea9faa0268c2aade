#include "tools/ToolTexts.h"

#include <wx/intl.h>

#include "programmer/AccessHint.h"

wxString NoUSBaspMessage()
{
    return wxString("Cannot Find USBasp Attached to USB Port. Please connect and retry!") + "\n\n" +
           ProgrammerAccessHint();
}

wxString UartUnsupportedMessage()
{
    return _("This USBasp does not answer the serial bridge requests: its firmware has no UART extension. "
             "Nothing is received.");
}

wxString UartLostMessage()
{
    return _("The USBasp stopped answering (was it unplugged?). The terminal closes.");
}

wxString MpuUnsupportedMessage()
{
    return "This USBasp does NOT support MPU6050 chip!";
}

wxString MpuLostMessage()
{
    return _("The USBasp stopped answering (was it unplugged?). The readings have stopped.");
}
