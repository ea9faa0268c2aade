#include "Fuse/ClockSafety.h"

#include <memory>

#include <wx/intl.h>
#include <wx/log.h>

#include "frame/AVRChip.h"

ClockBits ClockBitsOf(const ChipFuseLayouts& layouts, const FuseBytes& bytes)
{
    ClockBits bits;
    for (int b = 0; b < kClockBitCount; ++b)
    {
        const auto place = layouts.Find(ClockBitName(static_cast<ClockBit>(b)));
        if (place && bytes[place->byte])
            bits[b] = ((*bytes[place->byte] >> place->position) & 1) != 0;
    }
    return bits;
}

FuseBytes FusesAfterWrite(const FuseBytes& current, const FuseBytes& next)
{
    FuseBytes after = current;
    for (FuseByte byte : kFuseBytes)
        if (next[byte])
            after[byte] = next[byte];
    return after;
}

ChipClock::ChipClock(const CAVRChip& chip, const wxString& clockFile) : m_nId(chip.m_nClockSystem)
{
    // Quietly: the clock dialog reports an unreadable clock system when it is
    // opened; a check that runs before every fuse write only goes without.
    wxLogNull quiet;
    m_bLoaded = m_nId != 0 && m_system.Load(m_nId, clockFile);
}

std::optional<ClockSelection> ChipClock::Find(const ChipFuseLayouts& layouts, const FuseBytes& bytes) const
{
    if (!m_bLoaded)
        return std::nullopt;
    return FindClockSelection(m_system, ClockBitsOf(layouts, bytes));
}

wxString ChipClock::Describe(const ChipFuseLayouts& layouts, const FuseBytes& bytes) const
{
    if (!m_bLoaded)
        return m_nId == 0 ? _("Clock: no clock configuration for this chip")
                          : wxString::Format(_("Clock: clock system %d cannot be read"), m_nId);
    return DescribeClockSelection(m_system, Find(layouts, bytes));
}

void ChipClock::CheckSource(const FuseChange& change, std::vector<FuseWarning>& warnings) const
{
    const auto next = Find(change.layouts, FusesAfterWrite(change.current, change.next));
    if (!next || !IsRiskyClockKind(next->kind))
        return;
    const auto now = Find(change.layouts, change.current);
    if (now && now->kind == next->kind)
        return;
    const wxString source = m_system[next->type].GetName();
    const bool slow = next->kind == ClockSourceKind::InternalSlow;
    const wxString question =
        slow ? wxString::Format(_("The new fuse values select the slow internal oscillator (%s).\nThe chip then "
                                  "answers the programmer only with a slow programming clock (USBasp's slow "
                                  "SCK jumper).\n\nWrite the fuses anyway?"),
                                source)
             : wxString::Format(_("The new fuse values select the clock source \"%s\".\nThe chip stops running, "
                                  "and cannot be programmed, until that clock, crystal or resonator is connected "
                                  "to it.\n\nWrite the fuses anyway?"),
                                source);
    const wxString reason = wxString::Format(slow ? "the clock bits select %s, which needs a slow programming clock"
                                                  : "the clock bits select %s, which needs parts outside the chip",
                                             source);
    warnings.push_back({"CKSEL", question, reason});
}

FuseSafetyCheck ChipFuseSafetyCheck(const CAVRChip& chip, const wxString& clockFile)
{
    FuseSafetyCheck check;
    auto clock = std::make_shared<const ChipClock>(chip, clockFile);
    check.AddRule([clock](const FuseChange& change, std::vector<FuseWarning>& warnings) {
        clock->CheckSource(change, warnings);
    });
    return check;
}
