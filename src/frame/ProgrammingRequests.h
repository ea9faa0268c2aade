#pragma once

#include <cstdint>

#include <wx/string.h>

struct CAVRChip;

// The main window's commands that run a programming task.
enum class ProgCommand
{
    ReadFlash,
    ReadEEPROM,
    ReadAll,
    ReadFuses,
    WriteFlash,
    WriteEEPROM,
    WriteAll,
    WriteFuses,
    ChipErase,
};

// What a command asks of its task: the operations (TASK_* flags) and which
// of the main window's images the request points to. An image a command does
// not hand over stays unset; its operations do not use it.
struct CommandRequest
{
    uint32_t tasks = 0;
    bool flashImage = false;
    bool eepromImage = false;
};

CommandRequest RequestFor(ProgCommand command, const CAVRChip& chip);

// The box a read command shows when its task read no usable data (text and
// caption translated); empty texts for commands that read nothing.
struct ReadFailureNotice
{
    wxString message;
    wxString caption;
};

ReadFailureNotice NoDataNotice(ProgCommand command);

// After a read that gave no usable data, sets what it was to fill to the
// erased value: the chip's flash size of the flash image (never past the
// image) and the whole EEPROM image, as the command read them.
void EraseUnreadImages(ProgCommand command, const CAVRChip& chip, uint8_t* flash, uint8_t* eeprom);
