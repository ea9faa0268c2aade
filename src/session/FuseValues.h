#pragma once

#include <cstdint>
#include <optional>

#include <wx/string.h>

#include "Fuse/ChipFuseLayouts.h"

struct CAVRChip;
struct TaskRequest;

// Parses the text of a fuse page box: a hexadecimal number that the whole
// text spells (blanks before it, a sign and a "0x" prefix allowed) within a
// signed 32-bit value. The byte is its low 8 bits. Empty text and "--" are
// not numbers.
bool ParseFuseByte(const wxString& text, uint8_t* value);

// One of the low, high, extended and lock boxes as a write finds it.
struct FuseBox
{
    bool ticked = false;
    wxString text;
};

// The four writable bytes of the fuse page, in the order they are collected.
enum FuseBoxIndex
{
    FUSE_BOX_LOW,
    FUSE_BOX_HIGH,
    FUSE_BOX_EXT,
    FUSE_BOX_LOCK,
    FUSE_BOX_COUNT
};

// "Invalid Value for Low Fuse Byte !" and the like, translated.
wxString InvalidFuseMessage(FuseBoxIndex box);

// Fills the fuse values and write flags of a write request from the boxes:
// an unticked box clears its write flag, a ticked one sets it with its value.
// At the first ticked box whose text is not a number it stops and returns
// false with that byte's message (translated) in `message`; the request must
// then not be run.
bool CollectFuseRequest(const FuseBox (&boxes)[FUSE_BOX_COUNT], TaskRequest& request,
                        wxString* message);

// What a fuse read leaves in the five boxes of the fuse page (low, high,
// extended, lock, calibration). A box without a text keeps its own.
struct FuseBoxTexts
{
    std::optional<wxString> low;
    std::optional<wxString> high;
    std::optional<wxString> ext;
    std::optional<wxString> lock;
    std::optional<wxString> calibration;
};

// After a usable read each byte the chip has shows the value read ("%02X",
// the calibration word "%08X"); after a failed read every box shows dashes,
// whatever the chip has.
FuseBoxTexts FuseTextsAfterRead(const CAVRChip& chip, const TaskRequest& result);
