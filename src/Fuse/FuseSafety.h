#pragma once

#include <functional>
#include <vector>

#include <wx/string.h>

#include "Fuse/ChipFuseLayouts.h"

// One reason to stop before a fuse write.
struct FuseWarning
{
    wxString bit;      // the fuse bit's name, as the layout gives it
    wxString question; // for the Yes/No box (translated), ends asking whether to go on
    wxString reason;   // one line, for the console
};

// What a fuse write is about to change: the chip's layouts, the values the
// program takes the chip to hold now, and the bytes to be written (a byte
// not written is empty).
struct FuseChange
{
    const ChipFuseLayouts& layouts;
    const FuseBytes& current;
    const FuseBytes& next;

    // The bit's current and new value (1 unprogrammed), when the byte has a
    // layout naming it, a current value and a new one.
    struct BitChange
    {
        bool was;
        bool will;
        FuseByte byte;
        int position;
    };
    std::optional<BitChange> Bit(const wxString& name) const;
};

// Checks a fuse write before the chip is touched. Each rule looks at the
// change and adds its warnings; the built-in rules refuse to judge without
// whole layouts and guard the bits that end ISP programming. Further rules
// (the clock source, say) are added with AddRule.
class FuseSafetyCheck
{
public:
    using Rule = std::function<void(const FuseChange& change, std::vector<FuseWarning>& warnings)>;

    FuseSafetyCheck();
    // Only these rules, none built in.
    explicit FuseSafetyCheck(std::vector<Rule> rules);
    void AddRule(Rule rule);
    std::vector<FuseWarning> Check(const FuseChange& change) const;

private:
    std::vector<Rule> m_rules;
};

// Warns, when the write writes any byte, that layouts missing in whole or in
// part leave it unchecked (the check fails closed).
void CheckLayoutsWhole(const FuseChange& change, std::vector<FuseWarning>& warnings);

// Warns when RSTDISBL or DWEN becomes programmed, or SPIEN unprogrammed,
// while the current value does not have it so.
void CheckIspLockOut(const FuseChange& change, std::vector<FuseWarning>& warnings);

// The warning for a lock-out bit `name` about to take the value
// `endsProgrammingAt` (false programmed); `place` says where it is ("high
// fuse bit 7"). Empty `bit` when the name is none of the lock-out bits.
FuseWarning LockOutWarning(const wxString& name, bool endsProgrammingAt, const wxString& place);

// The values to compare a write against when no chip is read: the given
// bytes where there are any, else the layouts' factory defaults.
FuseBytes CurrentFuseValues(const ChipFuseLayouts& layouts, const FuseBytes& given);
