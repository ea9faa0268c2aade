#pragma once

#include <wx/string.h>

// Where the data of one of the two images came from, as far as losing it
// matters: data read from a chip or edited by hand exists nowhere else
// until it is saved.
enum class ImageData
{
    Kept,     // blank, from a file, or saved since
    FromChip, // read from a chip, not saved
    Edited,   // changed by hand, not saved
};

// A choice of the flash and EEPROM images.
struct ImageSet
{
    bool flash = false;
    bool eeprom = false;

    bool Empty() const { return !flash && !eeprom; }
};

// What is about to put other data into images.
enum class Replacement
{
    File,  // a file's data: Open, Open EEPROM, Recent Files, a drop, a project, a reload
    Read,  // data read from the chip
    Close, // the window closes: both images go
};

// Which image holds data that would be lost, and the one rule every command
// that replaces an image follows: it asks Save / Discard / Cancel first when
// it would replace data read from a chip or edited and not saved. A read
// asks only about edits, since what was read can be read again.
class UnsavedImages
{
public:
    ImageData Flash() const { return m_flash; }
    ImageData EEPROM() const { return m_eeprom; }
    bool Any() const { return m_flash != ImageData::Kept || m_eeprom != ImageData::Kept; }

    // The images of `images` (all for Close) whose data `action` would lose.
    ImageSet AtRisk(Replacement action, ImageSet images) const;
    // The question to ask before `action` replaces `images` (translated);
    // empty when nothing would be lost.
    wxString QuestionBefore(Replacement action, ImageSet images) const;

    // What the images hold now: after a load, a read, an edit, a save, or
    // when the user chose to discard what they held.
    void Set(ImageSet images, ImageData data);
    // The user let go of what `action` would have lost.
    void Discard(Replacement action, ImageSet images) { Set(AtRisk(action, images), ImageData::Kept); }

private:
    ImageData m_flash = ImageData::Kept;
    ImageData m_eeprom = ImageData::Kept;
};
