#include "Fuse/ClockSafety.h"

#include <memory>

#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/intl.h>
#include <wx/log.h>
#include <wx/xml/xml.h>

#include "chips/AVRChip.h"
#include "misc/XmlDataFile.h"
#include "programmer/IspClock.h"

namespace
{
// The target clock must exceed four times the ISP clock.
constexpr double kIspClockRatio = 4;
}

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

bool CkDiv8Programmed(const ChipFuseLayouts& layouts, const FuseBytes& bytes)
{
    const auto place = layouts.Find("CKDIV8");
    return place && bytes[place->byte] && ((*bytes[place->byte] >> place->position) & 1) == 0;
}

int FastestWorkingIspClock(double targetHz)
{
    for (int option = ISP_CLOCK_FASTEST; option >= ISP_CLOCK_SLOWEST; --option)
        if (targetHz > kIspClockRatio * IspClockHz(option))
            return option;
    return 0;
}

wxString IspClockNote(double targetHz, int setting)
{
    const int fixed = ValidIspClock(setting);
    const int working = FastestWorkingIspClock(targetHz);
    if (fixed == ISP_CLOCK_AUTOMATIC || working == 0 || fixed <= working)
        return wxString();
    return wxString::Format(_("At %s the chip needs an ISP clock of %s or slower: choose it (or Automatic) in "
                              "Settings > Hardware Settings > Speed."),
                            FormatFrequency(targetHz), IspClockName(working));
}

FuseBytes FusesAfterWrite(const FuseBytes& current, const FuseBytes& next)
{
    FuseBytes after = current;
    for (FuseByte byte : kFuseBytes)
        if (next[byte])
            after[byte] = next[byte];
    return after;
}

ChipClock::ChipClock(const CAVRChip& chip, const wxString& clockFile)
    : m_pGuard(GuardedChipFor(chip)), m_nId(chip.m_nClockSystem)
{
    if (m_nId == 0)
        return;
    const wxString name = wxFileName(clockFile).GetFullName();
    // One bounded read; the reason is ours to give, naming the file.
    wxXmlDocument doc;
    const XmlDataResult read = LoadXmlDataFile(clockFile, doc);
    switch (read.status)
    {
    case XmlDataStatus::Loaded:
        break;
    case XmlDataStatus::CannotOpen:
        m_problem = wxFileExists(clockFile) ? read.Reason() : wxString::Format("%s is missing", name);
        return;
    case XmlDataStatus::OverLimit:
        m_problem = read.Reason();
        return;
    case XmlDataStatus::NotWellFormed:
        m_problem = wxString::Format("%s cannot be read (not a clock system file)", name);
        return;
    }
    if (doc.GetRoot()->GetName() != "clock")
    {
        m_problem = wxString::Format("%s cannot be read (not a clock system file)", name);
        return;
    }
    {
        wxLogNull quiet;
        m_bLoaded = m_system.Load(m_nId, doc);
    }
    if (!m_bLoaded)
        m_problem = wxString::Format("%s has no clock system %d for %s", name, m_nId, chip.m_strName);
}

std::optional<ClockSelection> ChipClock::Find(const ChipFuseLayouts& layouts, const FuseBytes& bytes) const
{
    if (!m_bLoaded)
        return std::nullopt;
    return FindClockSelection(m_system, ClockBitsOf(layouts, bytes));
}

std::optional<double> ChipClock::EffectiveHz(const ChipFuseLayouts& layouts, const FuseBytes& bytes) const
{
    const auto found = Find(layouts, bytes);
    if (!found)
        return std::nullopt;
    const auto hz = ClockSelectionHz(m_system, *found);
    if (!hz)
        return std::nullopt;
    return CkDiv8Programmed(layouts, bytes) ? *hz / 8 : *hz;
}

wxString ChipClock::Describe(const ChipFuseLayouts& layouts, const FuseBytes& bytes) const
{
    if (!m_bLoaded)
        return m_nId == 0 ? _("Clock: no clock configuration for this chip")
                          : wxString::Format(_("Clock: %s"), m_problem);
    return DescribeClockSelection(m_system, Find(layouts, bytes), CkDiv8Programmed(layouts, bytes));
}

namespace
{
bool WritesAnything(const FuseBytes& next)
{
    for (FuseByte byte : kFuseBytes)
        if (next[byte])
            return true;
    return false;
}
}

namespace
{
FuseWarning UnreadableClockWarning(const wxString& problem)
{
    return {"CKSEL",
            wxString::Format(_("The clock settings of this chip cannot be read (%s), so the new fuse values cannot "
                               "be checked for a clock the chip cannot run from.\n\nWrite the fuses anyway?"),
                             problem),
            problem + ": the clock bits cannot be checked"};
}

FuseWarning UndefinedClockWarning()
{
    return {"CKSEL",
            _("The new fuse values select a clock source or start-up time that this chip does not define (a "
              "reserved CKSEL/SUT value).\nThe chip may not run, and then cannot be programmed through ISP.\n\n"
              "Write the fuses anyway?"),
            "the clock bits (CKSEL, SUT) select no clock source that the chip defines"};
}

FuseWarning ExternalClockWarning(const wxString& source)
{
    return {"CKSEL",
            wxString::Format(_("The new fuse values select the clock source \"%s\".\nThe chip stops running, and "
                               "cannot be programmed, until that clock, crystal or resonator is connected to "
                               "it.\n\nWrite the fuses anyway?"),
                             wxGetTranslation(source)),
            wxString::Format("the clock bits select %s, which needs parts outside the chip", source)};
}
}

void ChipClock::Check(const FuseChange& change, std::vector<FuseWarning>& warnings) const
{
    if (!WritesAnything(change.next))
        return;
    if (!m_problem.empty())
    {
        warnings.push_back(UnreadableClockWarning(m_problem));
        // The program's own table still judges the clock bits.
        if (!m_pGuard)
            return;
    }
    const FuseBytes after = FusesAfterWrite(change.current, change.next);
    if (m_pGuard)
        CheckGuardedClock(change, after, warnings);
    else if (m_bLoaded)
        CheckClockByData(change, after, warnings);
    if (!m_bLoaded)
        return;

    const bool divided = CkDiv8Programmed(change.layouts, after);
    if (ClockBitsOf(change.layouts, after) == ClockBitsOf(change.layouts, change.current)
        && divided == CkDiv8Programmed(change.layouts, change.current))
        return;
    const auto hz = EffectiveHz(change.layouts, after);
    if (hz && FastestWorkingIspClock(*hz) == 0)
        warnings.push_back(
            {divided ? "CKDIV8" : "CKSEL",
             wxString::Format(_("With the new fuse values the chip runs at %s, too slowly for even the slowest ISP "
                                "clock (%s): it can no longer be programmed through ISP.\n\nWrite the fuses "
                                "anyway?"),
                              FormatFrequency(*hz), IspClockName(ISP_CLOCK_SLOWEST)),
             wxString::Format("the chip would run at %s, too slowly for the slowest ISP clock (%s)",
                              FormatFrequency(*hz), IspClockName(ISP_CLOCK_SLOWEST))});
}

void ChipClock::CheckGuardedClock(const FuseChange& change, const FuseBytes& after,
                                  std::vector<FuseWarning>& warnings) const
{
    const auto now = GuardClockField(*m_pGuard, change.current);
    const auto next = GuardClockField(*m_pGuard, after);
    if (!now || !next || *now == *next)
        return;
    const GuardClockValue* chosen = m_pGuard->ClockValue(*next);
    if (!chosen)
    {
        warnings.push_back(UndefinedClockWarning());
        return;
    }
    const GuardClockValue* held = m_pGuard->ClockValue(*now);
    if (!IsExternal(chosen->kind) || (held && held->kind == chosen->kind))
        return;
    // The clock system names the source where it agrees with the table.
    wxString source = GuardKindName(chosen->kind);
    if (const auto found = Find(change.layouts, after))
        if (GuardKindOf(found->kind) == chosen->kind)
            source = m_system[found->type].GetName();
    warnings.push_back(ExternalClockWarning(source));
}

void ChipClock::CheckClockByData(const FuseChange& change, const FuseBytes& after,
                                 std::vector<FuseWarning>& warnings) const
{
    if (ClockBitsOf(change.layouts, after) == ClockBitsOf(change.layouts, change.current))
        return;
    const auto next = Find(change.layouts, after);
    if (!next)
    {
        warnings.push_back(UndefinedClockWarning());
        return;
    }
    const auto now = Find(change.layouts, change.current);
    if (IsExternalClockKind(next->kind) && (!now || now->kind != next->kind))
        warnings.push_back(ExternalClockWarning(m_system[next->type].GetName()));
}

FuseSafetyCheck ChipFuseSafetyCheck(const CAVRChip& chip, const wxString& clockFile)
{
    FuseSafetyCheck check({CheckLayoutsWhole});
    auto clock = std::make_shared<const ChipClock>(chip, clockFile);
    const GuardedChip* guard = GuardedChipFor(chip);
    check.AddRule([chip, guard, clock](const FuseChange& change, std::vector<FuseWarning>& warnings) {
        CheckWithGuardTable(chip, guard, clock->HasSystem() ? &clock->System() : nullptr, change, warnings);
    });
    check.AddRule([clock](const FuseChange& change, std::vector<FuseWarning>& warnings) {
        clock->Check(change, warnings);
    });
    return check;
}
