#pragma once

#include <optional>
#include <vector>

#include <wx/string.h>

#include "Fuse/ChipFuseLayouts.h"
#include "Fuse/ClockRules.h"
#include "Fuse/FuseSafety.h"

struct CAVRChip;

// The clock bits as far as the chip's layouts name them in the given bytes.
ClockBits ClockBitsOf(const ChipFuseLayouts& layouts, const FuseBytes& bytes);

// What clock a fuse setting selects for a chip, through the chip's clock
// system: none when the chip has no clock system, it cannot be read, or the
// bits match none of its sources.
class ChipClock
{
public:
    ChipClock(const CAVRChip& chip, const wxString& clockFile = ClockSystemPath());

    bool HasSystem() const { return m_bLoaded; }
    std::optional<ClockSelection> Find(const ChipFuseLayouts& layouts, const FuseBytes& bytes) const;
    // The console's clock line for a fuse setting.
    wxString Describe(const ChipFuseLayouts& layouts, const FuseBytes& bytes) const;

    // Warns when the new bytes select an external clock, a crystal or
    // resonator, an external RC or the slow internal oscillator while the
    // current ones do not select that kind of source.
    void CheckSource(const FuseChange& change, std::vector<FuseWarning>& warnings) const;

private:
    CClockSystem m_system;
    int m_nId;
    bool m_bLoaded = false;
};

// The fuse write check of a chip: the lock-out bits and its clock source.
FuseSafetyCheck ChipFuseSafetyCheck(const CAVRChip& chip, const wxString& clockFile = ClockSystemPath());

// The bytes a write leaves: the new ones where given, else the current ones.
FuseBytes FusesAfterWrite(const FuseBytes& current, const FuseBytes& next);
