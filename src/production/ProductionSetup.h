#pragma once

#include <cstdint>

#include <wx/string.h>

#include "production/ProductionRun.h"
#include "session/FuseValues.h"

// What the main window's Write All would write, as a production run takes it.
struct WindowJob
{
    size_t chip = 0;
    const uint8_t* flash = nullptr;  // FLASH_IMAGE_SIZE bytes
    const uint8_t* eeprom = nullptr; // EEPROM_IMAGE_SIZE bytes
    bool eepromFileLoaded = false;
    FuseBox fuses[FUSE_BOX_COUNT];
    Settings settings;
};

// The job Write All does, board after board: the flash, the EEPROM when
// Write All would write it, the ticked fuse and lock bytes. False with a
// translated message when a ticked box holds no byte or the flash image is
// blank (every board would only be erased).
bool JobFromWindow(const WindowJob& window, const CAVRChip& chip, ProductionJob& job, wxString& message);

// The serial number options as typed. Numbers are decimal, or hexadecimal
// after "0x".
struct SerialOptions
{
    bool enabled = false;
    bool inEEPROM = true;
    wxString address;
    wxString format;
    wxString start;
    wxString step;
};

// Puts the options into the job and gives the first number and the step.
// False with a translated message naming the field that is wrong, or with
// the job check's reason when the number does not fit the chip.
bool ApplySerialOptions(const SerialOptions& options, const CAVRChip& chip, ProductionJob& job, uint32_t& start,
                        uint32_t& step, wxString& message);

// The log beside the project ("board.toml" gives "board-production.csv"),
// else "production.csv" in the working folder.
wxString DefaultProductionLog(const wxString& projectFile);
// Where the next serial number is kept: beside the log, ".next-serial".
wxString SerialNumberFile(const wxString& logFile);

// How a programmer's tile looks.
enum class TileColour
{
    Grey,  // waiting, stopped
    Blue,  // programming
    Green, // pass
    Red,   // fail
    Dark,  // lost
};

struct TileView
{
    wxString state;  // the big text: "PASS", "programming 43 %" ...
    wxString detail; // the failure's reason, else the board's serial number
    wxString counts; // "passed 3, failed 1"
    TileColour colour = TileColour::Grey;
    bool operator==(const TileView& other) const
    {
        return state == other.state && detail == other.detail && counts == other.counts && colour == other.colour;
    }
    bool operator!=(const TileView& other) const { return !(*this == other); }
};

TileView ViewOf(const ProgrammerTile& tile);
wxString TotalsText(const ProductionTotals& totals);
