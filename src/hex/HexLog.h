#pragma once

#include <wx/log.h>
#include <wx/string.h>

// Writes an error record tagged with the module and function it comes from,
// so log targets (and tests) can tell where a HEX problem was found.
inline void LogHexError(const char* module, const char* function, const wxString& text)
{
    wxLogger(wxLOG_Error, __FILE__, __LINE__, function, module).Log("%s", text);
}
