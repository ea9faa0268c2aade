#pragma once

#include <cstdint>
#include <optional>

#include <wx/string.h>

struct AvrElfImage;
struct CAVRChip;

// The fuse and lock values a file carries, as the fuse page takes them.
struct FileFuseValues
{
    // Low, high, extended fuse and lock byte; empty: the file has none (or
    // the chip lacks that byte).
    std::optional<uint8_t> bytes[4];
    // One line per byte with the fuse page's label: "Low Fuse: E2".
    wxString listing;
};

FileFuseValues FuseValuesOfFile(const AvrElfImage& elf, const CAVRChip& chip);
