#pragma once

#include <cstdint>
#include <optional>

#include <wx/string.h>

#include "hex/AvrElf.h"
#include "hex/HexLoader.h"

struct CAVRChip;

// The file formats the program reads.
enum class FileFormat
{
    IntelHex,
    Elf,
    SRecord,
    Binary, // raw bytes from address 0
    Unknown,
};

// The format of a file: a .bin file is raw bytes whatever they begin with;
// any other by its content first (a HEX record's colon, the ELF magic, an
// S-record's "S0".."S9"), then by its extension (.hex/.eep/.ihx, .elf,
// .srec/.s19/.s28/.s37/.mot), in any case. A missing file is judged by its
// extension alone.
FileFormat DetectFileFormat(const wxString& path);

enum class FileMemory
{
    Flash,
    EEPROM,
};

// What loading a file into one memory's image gave.
struct MemoryFileLoad
{
    HexLoadResult result = HEX_LOAD_NOT_FOUND;
    FileFormat format = FileFormat::Unknown;
    // Every format but Intel HEX (whose loader logs its own faults): one
    // line for the user saying what is wrong; empty when loaded. A file with
    // a reason left the image as it was.
    wxString reason;
    // An ELF file: everything it holds, the other memories, fuses and lock
    // included.
    std::optional<AvrElfImage> elf;
};

// Loads the part of `path` that belongs to `memory` into image[0 .. size-1].
// A missing file is HEX_LOAD_NOT_FOUND without a reason; one that is no
// regular file, cannot be opened or is larger than kMaxMemoryFileBytes comes
// with the reason and leaves the image as it was.
// Intel HEX loads exactly as LoadHexFile does (the image is blanked first and
// keeps the records before a fault). Any other format is read whole first
// and touches the image only when sound; an ELF file must also fit `chip`
// (when given) and have data for `memory`. A file in no known format gets
// one reason that says so.
MemoryFileLoad LoadMemoryFile(const wxString& path, FileMemory memory, uint8_t* image, uint32_t size,
                              const CAVRChip* chip);

// Reads Motorola S-records (S1/S2/S3 data; S0, S5/S6 and S7/S8/S9 taken as
// they come) into image[0 .. size-1], which is first set to 0xFF. Each line
// must have a sound count and checksum. HEX_LOAD_CORRUPT or
// HEX_LOAD_TOO_LARGE come with the reason and the line.
HexLoadResult LoadSRecordFile(const wxString& path, uint8_t* image, uint32_t size, wxString& reason);

// The file's bytes from address 0; a file longer than `size` is too large
// (with the reason) and leaves the image as it was.
HexLoadResult LoadBinaryFile(const wxString& path, uint8_t* image, uint32_t size, wxString& reason);

// Writes image[0 .. size-1] as raw bytes up to its last non-blank byte
// through the program's one save.
bool SaveBinaryFile(const wxString& path, const uint8_t* image, uint32_t size, wxString* reason = nullptr);
