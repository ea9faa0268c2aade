#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include <wx/string.h>

struct CAVRChip;

// Where avr-gcc's linker puts each memory of the chip in an ELF file's load
// addresses.
constexpr uint32_t ELF_EEPROM_BASE = 0x810000;
constexpr uint32_t ELF_FUSE_BASE = 0x820000;
constexpr uint32_t ELF_LOCK_BASE = 0x830000;
constexpr uint32_t ELF_SIGNATURE_BASE = 0x840000;
// Flash lies below this; the space between it and the EEPROM is the RAM
// addresses that initialised data runs at, never loaded.
constexpr uint32_t ELF_RAM_BASE = 0x800000;

// The memories an AVR ELF file carries. An empty vector: the file has none
// of that memory; bytes between segments are blank (0xFF).
struct AvrElfImage
{
    std::vector<uint8_t> flash;     // from address 0
    std::vector<uint8_t> eeprom;    // from address 0
    std::vector<uint8_t> fuses;     // low, high, extended: as many as the file has
    std::optional<uint8_t> lock;
    std::vector<uint8_t> signature; // as avr-libc stores it: the last signature byte first
};

// Reads a 32-bit little-endian AVR ELF file by the load addresses of its
// loadable segments (the .data image at its place in flash). Refuses a file
// of another kind, class, byte order or machine, a header, segment or
// section that reaches past the end of the file, overlapping segments and a
// segment outside the chip's memories. On failure `reason` is one line for
// the user and `image` is left as it was.
bool ReadAvrElf(const wxString& path, AvrElfImage& image, wxString& reason);

// Whether everything in the image fits `chip`: memories within its sizes,
// fuse bytes and lock the chip has, and a signature (when the file has one)
// that is the chip's. Otherwise false with the reason.
bool CheckElfFitsChip(const AvrElfImage& image, const CAVRChip& chip, wxString& reason);

// The chip signature a .signature section names, in the chip database's
// order (byte 0 in bits 0..7); 0 when the section is not three bytes.
uint32_t ElfSignature(const AvrElfImage& image);

// Writes an ELF file that avr-objcopy, avr-objdump and avrdude read: one
// section and one loadable segment per memory the image has, at the
// addresses above. Flash holds `image.flash` up to its last non-blank byte.
// Goes through a temporary file like every save; false with the reason.
bool SaveAvrElf(const wxString& path, const AvrElfImage& image, wxString* reason = nullptr);
