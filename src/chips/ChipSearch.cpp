#include "chips/ChipSearch.h"

#include <algorithm>
#include <tuple>

#include <wx/intl.h>
#include <wx/wxcrt.h>

#include "chips/PartIds.h"

namespace
{
// Lower ranks are better matches; kNoMatch leaves the chip out.
constexpr int kNoMatch = 99;

// The first run of digits of a name: "328" of "ATmega328P".
wxString NumberOf(const wxString& name)
{
    wxString digits;
    for (wxUniChar c : name)
    {
        if (wxIsdigit(c))
            digits += c;
        else if (!digits.empty())
            break;
    }
    return digits;
}

bool AllDigits(const wxString& text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](wxUniChar c) { return wxIsdigit(c); });
}

int Rank(const CAVRChip& chip, const wxString& query)
{
    if (query.empty())
        return 0;
    const wxString name = chip.m_strName.Lower();
    const wxString core = name.StartsWith("at") ? name.Mid(2) : name;
    const wxString id = PartIdOfChip(chip.m_strName).Lower();
    if (query == name || query == core || (!id.empty() && query == id))
        return 0;
    if (core.StartsWith(query) || name.StartsWith(query) || (!id.empty() && id.StartsWith(query)))
        return 1;
    if (AllDigits(query) && NumberOf(name) == query)
        return 2;
    if (name.Contains(query) || (!id.empty() && id.Contains(query)))
        return 3;
    return kNoMatch;
}
}

ChipFamily FamilyOf(const wxString& chipName)
{
    if (chipName.Lower().StartsWith("attiny"))
        return ChipFamily::ATtiny;
    if (chipName.Lower().StartsWith("atmega"))
        return ChipFamily::ATmega;
    return ChipFamily::AT90;
}

wxString FamilyName(ChipFamily family)
{
    switch (family)
    {
    case ChipFamily::ATtiny:
        return "ATtiny";
    case ChipFamily::ATmega:
        return "ATmega";
    case ChipFamily::AT90:
        break;
    }
    return "AT90USB/CAN/PWM";
}

ChipSearchResult SearchChips(const CAVRChipArray& chips, const wxString& query)
{
    const wxString wanted = query.Strip(wxString::both).Lower();
    struct Match
    {
        ChipFamily family;
        int rank;
        size_t index;
    };
    std::vector<Match> matches;
    for (size_t i = 0; i < chips.GetCount(); ++i)
    {
        const int rank = Rank(chips[i], wanted);
        if (rank != kNoMatch)
            matches.push_back({FamilyOf(chips[i].m_strName), rank, i});
    }
    ChipSearchResult result;
    if (matches.empty())
        return result;
    const Match best = *std::min_element(matches.begin(), matches.end(), [](const Match& a, const Match& b) {
        return std::tie(a.rank, a.index) < std::tie(b.rank, b.index);
    });
    std::stable_sort(matches.begin(), matches.end(), [](const Match& a, const Match& b) {
        return std::tie(a.family, a.rank, a.index) < std::tie(b.family, b.rank, b.index);
    });
    for (const Match& m : matches)
    {
        if (m.index == best.index)
            result.best = result.chips.size();
        result.chips.push_back(m.index);
    }
    return result;
}
