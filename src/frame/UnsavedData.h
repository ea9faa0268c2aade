#pragma once

#include <wx/string.h>

// Where the data of one of the main window's images came from, as far as
// losing it matters: data read from a chip or edited by hand exists nowhere
// else until it is saved.
enum class ImageData
{
    Kept,     // blank, from a file, or saved since
    FromChip, // read from a chip, not saved
    Edited,   // changed by hand, not saved
};

struct UnsavedData
{
    ImageData flash = ImageData::Kept;
    ImageData eeprom = ImageData::Kept;

    bool Any() const { return flash != ImageData::Kept || eeprom != ImageData::Kept; }
    // Replacing the EEPROM image (an open, a read) asks first only for
    // edits: data read from a chip can be read again.
    bool EEPROMEdited() const { return eeprom == ImageData::Edited; }
};

// The question asked before closing the window with unsaved data, or (when
// `replacing`) before the edited EEPROM data is replaced (translated).
wxString UnsavedDataQuestion(const UnsavedData& data, bool replacing);
