#pragma once

#include <wx/string.h>

// Where the values in the fuse page's boxes came from, so the page can say
// what they are worth.
struct FuseValueOrigin
{
    enum class Kind
    {
        FirstStart, // the first-start values: nobody read or entered them
        Restored,   // kept from the last time the program ran
        Read,       // read from a chip
        ReadFailed, // a read gave none: the boxes hold dashes
        File,       // taken from a file (an ELF file, a project)
        Edited,     // typed, or set in the bit details or clock dialog
    };
    Kind kind = Kind::FirstStart;
    // The chip selected when the values came; they are about that chip.
    wxString chip;
    // Read: the time, "14:02"; File: the file's path.
    wxString detail;
};

struct FuseOriginText
{
    // The line under the boxes: "Fuse values: read from this ATmega328P at 14:02".
    wxString source;
    // Said in place of the values' meaning and risks while the boxes hold
    // no value anybody entered; empty otherwise.
    wxString note;
};

// Both lines for the chip selected now (translated).
FuseOriginText DescribeFuseOrigin(const FuseValueOrigin& origin, const wxString& selectedChip);
