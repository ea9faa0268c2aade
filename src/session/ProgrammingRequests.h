#pragma once

#include <cstdint>

#include <wx/string.h>

struct CAVRChip;
struct TaskRequest;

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
    DetectChip,
    VerifyFlash,
    VerifyEEPROM,
    VerifyAll,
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

// Whether the command's task replaces (or, failing, clears) the flash image,
// or the EEPROM image: afterwards the image is no longer a file's.
bool ReadsFlash(ProgCommand command);
bool ReadsEEPROM(ProgCommand command);

// The chip's part of the flash image holds nothing but the erased value, so
// writing it would only erase the chip.
bool FlashImageBlank(const CAVRChip& chip, const uint8_t* flash);

// The question asked before a write whose flash image is blank: what the
// command will do to the chip (translated).
wxString BlankFlashQuestion(const TaskRequest& request);

// Whether Write All writes the EEPROM: when the chip has one and there is
// something to put there, data in the image or a loaded EEPROM file (a blank
// file asks for a blank EEPROM). Otherwise the chip keeps its EEPROM, which
// outlives the erase on a chip with EESAVE programmed.
bool WriteAllWritesEEPROM(const CAVRChip& chip, const uint8_t* eeprom, bool eepromFileLoaded);

// A task that wrote the flash and read it back equal is one more burnt chip,
// unless the user aborted it afterwards or skipped a later step.
bool BurnsAChip(const TaskRequest& result);
