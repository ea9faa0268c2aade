#pragma once

#include <cstdint>

#include <wx/string.h>

#include "Fuse/ChipFuseLayouts.h"
#include "Fuse/FuseSafety.h"

// The bits a value sets in one fuse byte, highest first, one line each:
// position, name, programmed or not, description. Without a layout one line
// says so.
wxString FuseBitListing(FuseByte byte, uint8_t value, const CFuseLayout* layout);

// The warnings of the safety check as a single line for the console.
wxString FuseWarningsLine(const std::vector<FuseWarning>& warnings);
