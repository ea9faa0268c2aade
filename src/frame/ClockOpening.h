#pragma once

#include <wx/string.h>

struct CAVRChip;

// What the clock button starts the clock dialog from: the low, high and
// extended fuse values (-1: not parsed, as for a byte the chip lacks), or the
// message (translated) that stops it.
struct ClockStart
{
    int low = -1;
    int high = -1;
    int ext = -1;
    wxString message;
};

// Parses the low box, then the high one, then, when the chip has one, the
// extended one; the first that is not a number stops with its invalid-value
// message. A chip with no clock system (CLOCK 0) stops before that.
ClockStart ClockStartValues(const CAVRChip& chip, const wxString& low, const wxString& high,
                            const wxString& ext);

// "Sorry, Low Fuse bit details NOT available for this chip" and the like,
// for the fuse byte of section 1 (high), 2 (low) or 3 (extended).
wxString BitDetailsMissingMessage(int section);

// "Error Loading clock system with id=%d", with the id the chip asked for.
wxString ClockSystemErrorMessage(int id);
