#include "Fuse/ClockRules.h"

#include <utility>

#include <wx/intl.h>

namespace
{
ClockBit Cksel(int i) { return static_cast<ClockBit>(static_cast<int>(ClockBit::CKSEL0) + i); }
ClockBit Sut(int i) { return static_cast<ClockBit>(static_cast<int>(ClockBit::SUT0) + i); }

// Character j of a CKSEL3..CKSEL0 pattern stands for CKSEL(3 - j); a pattern
// is never read past its end.
template <typename Rule>
void PatternChanges(const wxString& pattern, int bits, ClockBit (*bitOf)(int), Rule rule,
                    ClockBitChanges& out)
{
    for (int j = 0; j < bits && j < static_cast<int>(pattern.length()); ++j)
    {
        const std::optional<bool> value = rule(pattern[j]);
        if (value)
            out.push_back({bitOf(bits - 1 - j), *value});
    }
}

std::optional<bool> StrictDigit(wxUniChar c)
{
    if (c == '1')
        return true;
    if (c == '0')
        return false;
    return std::nullopt;
}

bool Valid(int index, int count) { return index >= 0 && index < count; }
}

wxString ClockBitName(ClockBit bit)
{
    static const char* const names[kClockBitCount] = {"cksel0", "cksel1", "cksel2", "cksel3",
                                                       "sut0",   "sut1",   "ckopt",  "pllck"};
    return names[static_cast<int>(bit)];
}

ClockBitChanges SourceChanges(const CClockType& type)
{
    ClockBitChanges out;
    if (type.GetPllck() == "0" || type.GetPllck() == "1")
        out.push_back({ClockBit::PLLCK, type.GetPllck() == "1"});
    if (type.HasOptionList())
        return out;
    PatternChanges(type.GetCksel(), 4, Cksel,
                   [](wxUniChar c) -> std::optional<bool> {
                       if (c == '-')
                           return std::nullopt;
                       return c == '1';
                   },
                   out);
    return out;
}

ClockBitChanges OptionChanges(const CClockType& type, int option)
{
    ClockBitChanges out;
    if (Valid(option, type.GetOptionCount()))
        PatternChanges(type.GetOptionEntry(option).m_strCksel, 4, Cksel, StrictDigit, out);
    return out;
}

ClockBitChanges StartupChanges(const CClockType& type, int startup)
{
    ClockBitChanges out;
    if (!Valid(startup, type.GetStartupTimeCount()))
        return out;
    const CClockStartupTime& time = type.GetStartupTime(startup);
    PatternChanges(time.m_strSut, 2, Sut, StrictDigit, out);
    if (time.m_strCksel0 == "0")
        out.push_back({ClockBit::CKSEL0, false});
    else if (time.m_strCksel0 == "1")
        out.push_back({ClockBit::CKSEL0, true});
    return out;
}

ClockBitChanges CkoptChanges(const CClockType& type, int ckopt)
{
    if (!Valid(ckopt, type.GetCkoptCount()))
        return {};
    return {{ClockBit::CKOPT, type.GetCkoptSetting(ckopt).m_strValue == "1"}};
}

void ApplyClockChanges(const ClockBitChanges& changes, ClockBits& bits)
{
    for (const ClockBitChange& change : changes)
        bits[static_cast<int>(change.bit)] = change.one;
}

ClockCheck CheckClockChoices(const CClockType* type, int option, int startup, int ckopt)
{
    if (!type)
        return ClockCheck::NoSource;
    if (type->HasOptionList() && option < 0)
        return ClockCheck::NoOption;
    if (startup < 0)
        return ClockCheck::NoStartup;
    if (type->GetCkoptCount() > 0 && ckopt < 0)
        return ClockCheck::NoOscillator;
    return ClockCheck::Pass;
}

wxString ClockCheckMessage(ClockCheck check, const CClockType* type)
{
    switch (check)
    {
    case ClockCheck::NoSource:
        return _("Please select a proper \"Main AVR Clock Source\" ");
    case ClockCheck::NoOption:
        return wxString::Format(_("Please select a proper \"%s\" "), type ? wxGetTranslation(type->GetOption()) : wxString());
    case ClockCheck::NoStartup:
        return _("Please select a proper \"Start-up Time\"");
    case ClockCheck::NoOscillator:
        return _("Please select a proper \"Oscillator Option\"");
    case ClockCheck::Pass:
        break;
    }
    return wxString();
}

wxString ClockRowHelp(ClockRow row, const CClockType* type, int selection)
{
    wxString text;
    switch (row)
    {
    case ClockRow::Source:
        text = _("Where the chip takes its clock from. A chip set to an external clock, crystal or "
                 "resonator does not run, and cannot be programmed, until that part is fitted; the "
                 "128 kHz oscillator needs a slow programming clock.");
        if (type)
            text += "\n\n" + wxString::Format(_("Chosen: %s"), wxGetTranslation(type->GetName()));
        break;
    case ClockRow::Option:
        if (!type)
            return _("Choose the clock source first.");
        if (!type->HasOptionList())
            return _("This clock source has no options.");
        text = wxString::Format(_("%s of the chosen clock source:"), wxGetTranslation(type->GetOption()));
        for (int i = 0; i < type->GetOptionCount(); ++i)
            text += "\n" + wxString(i == selection ? "> " : "   ") + wxGetTranslation(type->GetOptionEntry(i).m_strDetails);
        break;
    case ClockRow::Startup:
        text = _("How long the chip waits after power-up or reset before it starts to run, so that the "
                 "clock and the supply can settle. Choose a longer time when the supply rises slowly.");
        if (type && Valid(selection, type->GetStartupTimeCount()))
            text += "\n\n" + wxString::Format(_("Chosen: %s"), wxGetTranslation(type->GetStartupTime(selection).m_strDetails));
        break;
    case ClockRow::Oscillator:
        if (type && type->GetCkoptCount() == 0)
            return _("This chip or clock source has no oscillator option (CKOPT).");
        text = _("The CKOPT fuse bit: how the chip drives its oscillator.");
        if (type && Valid(selection, type->GetCkoptCount()))
            text += "\n\n" + wxString::Format(_("Chosen: %s"), wxGetTranslation(type->GetCkoptSetting(selection).m_strDetails));
        break;
    }
    return text;
}

ClockSourceKind KindOfClockType(const CClockType& type)
{
    const wxString image = type.GetImage();
    if (image == "internal-rc.png")
        return ClockSourceKind::InternalRC;
    if (image == "internal-128khz.png" || image == "internal-32khz.png")
        return ClockSourceKind::InternalSlow;
    if (image == "external-clock.png")
        return ClockSourceKind::ExternalClock;
    if (image == "crystal.png")
        return type.GetName().Contains("32.768 kHz") ? ClockSourceKind::LowFrequencyCrystal
                                                     : ClockSourceKind::Crystal;
    if (image == "external-rc.png")
        return ClockSourceKind::ExternalRC;
    return ClockSourceKind::Unknown;
}

bool IsExternalClockKind(ClockSourceKind kind)
{
    return kind == ClockSourceKind::ExternalClock || kind == ClockSourceKind::Crystal
           || kind == ClockSourceKind::LowFrequencyCrystal || kind == ClockSourceKind::ExternalRC;
}

namespace
{
bool Agrees(const ClockBitChanges& changes, const ClockBits& bits)
{
    // Applied in order, so a later change to the same bit is the one that stands.
    ClockBits chosen{};
    ApplyClockChanges(changes, chosen);
    for (int b = 0; b < kClockBitCount; ++b)
        if (chosen[b] && (!bits[b] || *bits[b] != *chosen[b]))
            return false;
    return true;
}

ClockBitChanges Join(ClockBitChanges a, const ClockBitChanges& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
}

std::optional<ClockSelection> FindClockSelection(const CClockSystem& system, const ClockBits& bits)
{
    for (int t = 0; t < system.GetCount(); ++t)
    {
        const CClockType& type = system[t];
        const int options = type.HasOptionList() ? type.GetOptionCount() : 1;
        for (int o = 0; o < options; ++o)
        {
            const ClockBitChanges source =
                type.HasOptionList() ? Join(SourceChanges(type), OptionChanges(type, o)) : SourceChanges(type);
            for (int u = 0; u < type.GetStartupTimeCount(); ++u)
            {
                if (!Agrees(Join(source, StartupChanges(type, u)), bits))
                    continue;
                ClockSelection found;
                found.type = t;
                found.option = type.HasOptionList() ? o : -1;
                found.startup = u;
                found.kind = KindOfClockType(type);
                for (int k = 0; k < type.GetCkoptCount(); ++k)
                    if (Agrees(CkoptChanges(type, k), bits))
                    {
                        found.ckopt = k;
                        break;
                    }
                return found;
            }
        }
    }
    return std::nullopt;
}

namespace
{
// The first "<number> MHz|kHz|Hz" of a text.
std::optional<double> FrequencyIn(const wxString& text)
{
    static const struct
    {
        const char* unit;
        double scale;
    } units[] = {{"MHz", 1e6}, {"kHz", 1e3}};
    std::optional<std::pair<size_t, double>> first;
    for (const auto& unit : units)
    {
        const int at = text.Find(unit.unit);
        if (at == wxNOT_FOUND)
            continue;
        size_t start = static_cast<size_t>(at);
        while (start > 0 && text[start - 1] == ' ')
            --start;
        size_t begin = start;
        while (begin > 0 && (wxIsdigit(text[begin - 1]) || text[begin - 1] == '.'))
            --begin;
        // "0.9 - 3.0 MHz" is a range of parts, not a frequency.
        if (begin == start || (begin >= 2 && text[begin - 2] == '-'))
            continue;
        double value = 0;
        if (!text.Mid(begin, start - begin).ToCDouble(&value))
            continue;
        if (!first || begin < first->first)
            first = std::make_pair(begin, value * unit.scale);
    }
    if (!first)
        return std::nullopt;
    return first->second;
}
}

std::optional<double> ClockSelectionHz(const CClockSystem& system, const ClockSelection& found)
{
    if (found.type < 0 || found.type >= system.GetCount())
        return std::nullopt;
    if (found.kind != ClockSourceKind::InternalRC && found.kind != ClockSourceKind::InternalSlow
        && found.kind != ClockSourceKind::LowFrequencyCrystal)
        return std::nullopt;
    const CClockType& type = system[found.type];
    if (found.option >= 0)
        if (const auto hz = FrequencyIn(type.GetOptionEntry(found.option).m_strDetails))
            return hz;
    return FrequencyIn(type.GetName());
}

wxString FormatFrequency(double hz)
{
    const auto number = [](double v) {
        wxString text = wxString::FromCDouble(v, 3);
        while (text.Contains(".") && (text.EndsWith("0") || text.EndsWith(".")))
            text.RemoveLast();
        return text;
    };
    if (hz >= 1e6)
        return number(hz / 1e6) + " MHz";
    if (hz >= 1e3)
        return number(hz / 1e3) + " kHz";
    return number(hz) + " Hz";
}

wxString DescribeClockSelection(const CClockSystem& system, const std::optional<ClockSelection>& found,
                                bool divided)
{
    if (!found)
        return _("Clock: the clock bits select no clock source that this chip defines");
    const CClockType& type = system[found->type];
    wxString text = _("Clock: ") + wxGetTranslation(type.GetName());
    if (found->option >= 0)
        text += ", " + wxGetTranslation(type.GetOptionEntry(found->option).m_strDetails);
    text += ", " + wxString::Format(_("start-up %s"), wxGetTranslation(type.GetStartupTime(found->startup).m_strDetails));
    if (found->ckopt >= 0)
        text += ", " + wxGetTranslation(type.GetCkoptSetting(found->ckopt).m_strDetails);
    if (divided)
    {
        const auto hz = ClockSelectionHz(system, *found);
        text += hz ? wxString::Format(_(", divided by 8 (CKDIV8) = %s"), FormatFrequency(*hz / 8))
                   : wxString(_(", divided by 8 (CKDIV8)"));
    }
    return text;
}
