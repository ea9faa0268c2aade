#pragma once

#include <optional>
#include <vector>

#include <wx/string.h>

#include "Fuse/ChipFuseLayouts.h"
#include "Fuse/ClockRules.h"
#include "Fuse/FuseGuard.h"
#include "Fuse/FuseSafety.h"

struct CAVRChip;

// The clock bits as far as the chip's layouts name them in the given bytes.
ClockBits ClockBitsOf(const ChipFuseLayouts& layouts, const FuseBytes& bytes);

// True when the bytes program CKDIV8 (the clock starts divided by 8).
bool CkDiv8Programmed(const ChipFuseLayouts& layouts, const FuseBytes& bytes);

// The line that names the ISP clock a target clock needs (the target clock
// must exceed four times the ISP clock) when the fixed ISP clock `setting`
// is too fast for it; empty when the setting works, is Automatic (it finds
// the clock alone), or no ISP clock does (a fuse write question covers that).
wxString IspClockNote(double targetHz, int setting);

// The fastest ISP clock option (1..12) that programs a chip running at
// targetHz; 0 when even the slowest is too fast.
int FastestWorkingIspClock(double targetHz);

// What clock a fuse setting selects for a chip, through the chip's clock
// system: none when the chip has no clock system, it cannot be read, or the
// bits match none of its sources.
class ChipClock
{
public:
    ChipClock(const CAVRChip& chip, const wxString& clockFile = ClockSystemPath());

    bool HasSystem() const { return m_bLoaded; }
    // Why the chip's clock system cannot be used, naming the file and what is
    // wrong; empty when it loaded or the chip has none.
    const wxString& Problem() const { return m_problem; }
    const CClockSystem& System() const { return m_system; }

    std::optional<ClockSelection> Find(const ChipFuseLayouts& layouts, const FuseBytes& bytes) const;
    // The clock the chip runs at, CKDIV8 counted, where the source says its
    // frequency.
    std::optional<double> EffectiveHz(const ChipFuseLayouts& layouts, const FuseBytes& bytes) const;
    // The console's clock line for a fuse setting.
    wxString Describe(const ChipFuseLayouts& layouts, const FuseBytes& bytes) const;

    // The clock rules of a fuse write: a clock system that cannot be read
    // (nothing can be judged by it), clock bits that select nothing the chip
    // defines, a new kind of part outside the chip (crystal or resonator,
    // watch crystal, external clock, external RC), and a clock so slow that
    // even the slowest ISP clock cannot program the chip. Clock bits the
    // write leaves as the chip holds them ask nothing. For a chip the
    // program's own table knows, the table decides what the clock bits
    // select; the clock system only names the source.
    void Check(const FuseChange& change, std::vector<FuseWarning>& warnings) const;

private:
    void CheckGuardedClock(const FuseChange& change, const FuseBytes& after, std::vector<FuseWarning>& warnings) const;
    void CheckClockByData(const FuseChange& change, const FuseBytes& after, std::vector<FuseWarning>& warnings) const;

    CClockSystem m_system;
    const GuardedChip* m_pGuard;
    int m_nId;
    bool m_bLoaded = false;
    wxString m_problem;
};

// The fuse write check of a chip: whole layouts, the program's own table
// (known chip, data files agreeing with it, the lock-out bits) and its clock.
FuseSafetyCheck ChipFuseSafetyCheck(const CAVRChip& chip, const wxString& clockFile = ClockSystemPath());

// The bytes a write leaves: the new ones where given, else the current ones.
FuseBytes FusesAfterWrite(const FuseBytes& current, const FuseBytes& next);
