#pragma once

#include <cstdint>

#include <wx/string.h>

#include "Fuse/ChipFuseLayouts.h"

// The bits a value sets in one fuse byte, highest first, one line each:
// position, name, programmed or not, description. Without a layout one line
// says so.
wxString FuseBitListing(FuseByte byte, uint8_t value, const CFuseLayout* layout);
