#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include <wx/string.h>

#include "chips/AVRChip.h"

// The three signature bytes as the datasheets print them, byte 0 first:
// "1E 95 0F" for the packed value 0x0F951E.
wxString FormatSignature(uint32_t signature);

// Indexes of the chips that carry this signature, in database order.
std::vector<size_t> ChipsWithSignature(const CAVRChipArray& chips, uint32_t signature);

// What a signature read from a chip is, for the progress log and the
// console: "Signature 1E 95 0F: ATmega328P" with every chip of the database
// that carries it, or "Signature 1E 95 0F: not in the chip database".
wxString SignatureLine(const CAVRChipArray& chips, uint32_t signature);

// Which chip detection takes for this signature: the first record that
// carries it. The text says so, and says when other records share the
// signature; empty when no record carries it.
wxString DetectedChipLine(const CAVRChipArray& chips, uint32_t signature);
