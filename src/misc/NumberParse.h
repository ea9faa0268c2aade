#pragma once

#include <wx/string.h>

// A text is a valid number in the given base when a strtol-style conversion
// consumes all of it: leading white space and a sign are accepted, in base 16
// an optional "0x" prefix too, and the value must fit a signed 32-bit integer.
// On failure `value` is left untouched.
bool ParseBaseN(const wxString& text, int base, long* value);
