#pragma once

#include <wx/string.h>

// Said after "no programmer found": on Linux a USBasp that is plugged in
// can only be opened by a normal user through the udev rule we ship.
wxString ProgrammerAccessHint();
