#pragma once

#include <cstddef>
#include <vector>

#include <wx/string.h>

#include "chips/AVRChip.h"

// The families the chip chooser groups the database by, in its order.
enum class ChipFamily
{
    ATtiny,
    ATmega,
    AT90, // AT90USB, AT90CAN, AT90PWM
};

ChipFamily FamilyOf(const wxString& chipName);
// "ATtiny", "ATmega", "AT90USB/CAN/PWM".
wxString FamilyName(ChipFamily family);

struct ChipSearchResult
{
    // Indexes into the database of the chips that match, grouped by family
    // (in ChipFamily order), the better matches first within a family.
    std::vector<size_t> chips;
    // Position in `chips` of the best match of all (what Enter takes); 0
    // when nothing matches (chips is empty then).
    size_t best = 0;
};

// The chips whose name or avrdude part id holds the query, without regard
// to case: "328", "m328p", "tiny85", "usb1286". An empty query lists every
// chip. An exact name or id is the best match, then a name (without its
// "AT") or id that starts with the query, then a chip whose number is the
// query, then any other; ties go to the database order.
ChipSearchResult SearchChips(const CAVRChipArray& chips, const wxString& query);
