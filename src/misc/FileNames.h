#pragma once

#include <string>

#include <wx/string.h>

// File names are taken as the system gives them. Linux names are bytes; a
// name that is not UTF-8 (a Latin-1 "caf\xe9.hex" from an old archive) must
// still name its file after a trip through wxString. From this call on, the
// library's file-name conversion keeps such bytes and gives them back
// unchanged when the name is used.
void KeepFileNameBytes();

// A file name from the command line as a wxString, its bytes kept.
wxString FileNameFromArgument(const std::string& argument);
