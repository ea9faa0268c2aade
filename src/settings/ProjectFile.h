#pragma once

#include <optional>
#include <string>
#include <vector>

#include <wx/string.h>

// A project: everything needed to program one board, kept in one small
// TOML file beside the board's firmware. File paths are stored relative to
// the project file's folder and given back absolute.
struct Project
{
    wxString chip;       // a chip name of the chip database
    wxString flashFile;  // empty: none
    wxString eepromFile; // empty: none
    // Low, high, extended fuse and lock byte: the value and whether it is
    // written (the fuse page's ticks).
    struct Fuse
    {
        std::optional<uint8_t> value;
        bool write = false;
    };
    Fuse fuses[4];
    // ISP clock option: 0 automatic, 1 (500 Hz) to 12 (1.5 MHz).
    std::optional<int> ispClock;
    // The verification settings.
    std::optional<bool> verifyFlash, verifyEEPROM, fastFlash, fastEEPROM;
    // [production] store: where a line's runs record their boards, a
    // PostgreSQL connection string or an SQLite file; empty: beside the log.
    std::string productionStore;
};

// Reads a project file; false with one line saying what is wrong (the line
// of a TOML error included).
bool LoadProject(const wxString& path, Project& project, wxString& reason);

// Writes the project through the program's one save.
bool SaveProject(const wxString& path, const Project& project, wxString* reason = nullptr);

// avrdude's arguments for programming the project with a USBasp:
// "-c usbasp -p m328p -B 5.333 -U flash:w:/abs/fw.elf:e ...", each a
// separate word; `partId` is avrdude's id of the chip.
std::vector<std::string> AvrdudeArguments(const Project& project, const std::string& partId);

// A command line a POSIX shell reads back into `program` and `args`: a word
// with anything but plain characters is put in single quotes.
std::string ShellCommandLine(const std::string& program, const std::vector<std::string>& args);
