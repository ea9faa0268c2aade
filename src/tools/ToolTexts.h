#pragma once

#include <wx/string.h>

// Messages of the serial terminal and the accelerometer viewer (and of the
// console front end's commands for them).

// "Cannot Find USBasp ..." followed by where to look when the programmer is
// plugged in but this user may not open it.
wxString NoUSBaspMessage();

wxString UartUnsupportedMessage();
wxString UartLostMessage();
wxString MpuUnsupportedMessage();
wxString MpuLostMessage();
