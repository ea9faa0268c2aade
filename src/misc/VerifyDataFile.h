#pragma once

#include <wx/string.h>

class wxWindow;

// Checks one data file against its built-in digest; a missing or altered
// file gets its error box over `parent`. False when the file failed.
bool VerifyDataFile(wxWindow* parent, const wxString& path, const wxString& expectedDigest);

// Checks the five data files in their order, every one even after a
// failure, so each failing file gets its own box. False when any failed.
bool VerifyDataFiles(wxWindow* parent);
