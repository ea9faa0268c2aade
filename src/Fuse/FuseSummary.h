#pragma once

#include <wx/string.h>

#include "Fuse/ChipFuseLayouts.h"

struct CAVRChip;

// What the fuse page's values mean, in a few lines under its boxes: the
// clock (CKDIV8 counted), brown-out detection with its level in volts, the
// reset vector, the boot section's size and start (from fuseunits.xml beside
// the layout file), EESAVE; and, apart, what would put the chip out of ISP's reach
// compared with its factory setting. Bytes not given (empty, not a number)
// count as their factory default.
struct FuseSummary
{
    wxString lines; // translated, one fact a line
    wxString risks; // translated, one a line; empty when there are none
};

FuseSummary SummarizeFuses(const CAVRChip& chip, const FuseBytes& values, int ispClockSetting,
                           const wxString& layoutFile, const wxString& clockFile);
