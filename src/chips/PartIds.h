#pragma once

#include <wx/string.h>

// avrdude's short part id of a chip of our database ("m328p" for
// "ATmega328P"), compared without regard to case; empty when it has none.
wxString PartIdOfChip(const wxString& chipName);

// The chip name for an avrdude part id, compared without regard to case;
// empty when the id is not one of ours.
wxString ChipOfPartId(const wxString& id);
