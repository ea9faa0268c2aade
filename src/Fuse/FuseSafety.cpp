#include "Fuse/FuseSafety.h"

#include <wx/intl.h>

std::optional<FuseChange::BitChange> FuseChange::Bit(const wxString& name) const
{
    const auto place = layouts.Find(name);
    if (!place || !current[place->byte] || !next[place->byte])
        return std::nullopt;
    const int mask = 1 << place->position;
    return BitChange{(*current[place->byte] & mask) != 0, (*next[place->byte] & mask) != 0, place->byte,
                     place->position};
}

FuseSafetyCheck::FuseSafetyCheck()
{
    AddRule(CheckLayoutsWhole);
    AddRule(CheckIspLockOut);
}

FuseSafetyCheck::FuseSafetyCheck(std::vector<Rule> rules) : m_rules(std::move(rules)) {}

void FuseSafetyCheck::AddRule(Rule rule) { m_rules.push_back(std::move(rule)); }

std::vector<FuseWarning> FuseSafetyCheck::Check(const FuseChange& change) const
{
    std::vector<FuseWarning> warnings;
    for (const Rule& rule : m_rules)
        rule(change, warnings);
    return warnings;
}

namespace
{
wxString Place(const FuseChange::BitChange& bit)
{
    return wxString::Format("%s fuse bit %d", FuseByteWord(bit.byte), bit.position);
}
}

void CheckLayoutsWhole(const FuseChange& change, std::vector<FuseWarning>& warnings)
{
    const wxString& problem = change.layouts.Problem();
    if (problem.empty())
        return;
    for (FuseByte byte : kFuseBytes)
        if (change.next[byte])
        {
            warnings.push_back(
                {"SPIEN",
                 wxString::Format(_("The fuse layouts of this chip cannot be read (%s), so the new fuse values "
                                    "cannot be checked for bits that end ISP programming (SPIEN, RSTDISBL, "
                                    "DWEN).\n\nWrite the fuses anyway?"),
                                  problem),
                 problem + ": the fuse bits cannot be checked"});
            return;
        }
}

namespace
{
struct Guard
{
    const char* name;
    bool dangerous; // the value that locks ISP out: false programmed
    const char* question;
    const char* reason;
};

const char* const kResetPinQuestion =
    wxTRANSLATE("Programming %s turns the RESET pin into an ordinary I/O pin.\nThe chip can then no longer be "
                "programmed through ISP (USBasp); only a high-voltage programmer can undo it.\n\nWrite the fuses "
                "anyway?");
const Guard kGuards[] = {
    {"RSTDISBL", false, kResetPinQuestion,
     "programming RSTDISBL (%s) turns the RESET pin into an I/O pin and ends ISP programming"},
    // Some device headers spell it without the I.
    {"RSTDSBL", false, kResetPinQuestion,
     "programming RSTDSBL (%s) turns the RESET pin into an I/O pin and ends ISP programming"},
    {"DWEN", false,
     wxTRANSLATE("Programming %s makes the RESET pin the debugWIRE line.\nISP programming (USBasp) stops "
                 "working until a debugWIRE debugger turns it off again.\n\nWrite the fuses anyway?"),
     "programming DWEN (%s) makes the RESET pin the debugWIRE line and ends ISP programming"},
    {"SPIEN", true,
     wxTRANSLATE("Unprogramming %s switches serial programming off.\nISP programming (USBasp) stops "
                 "working at once; only a high-voltage programmer can switch it on again.\n\nWrite the "
                 "fuses anyway?"),
     "unprogramming SPIEN (%s) switches ISP programming off"},
};
}

FuseWarning LockOutWarning(const wxString& name, bool endsProgrammingAt, const wxString& place)
{
    for (const Guard& guard : kGuards)
        if (name == guard.name && endsProgrammingAt == guard.dangerous)
            return {guard.name, wxString::Format(wxGetTranslation(guard.question), guard.name),
                    wxString::Format(guard.reason, place)};
    return {};
}

void CheckIspLockOut(const FuseChange& change, std::vector<FuseWarning>& warnings)
{
    for (const Guard& guard : kGuards)
    {
        const auto bit = change.Bit(guard.name);
        if (!bit || bit->will != guard.dangerous || bit->was == guard.dangerous)
            continue;
        warnings.push_back(LockOutWarning(guard.name, guard.dangerous, Place(*bit)));
    }
}

FuseBytes CurrentFuseValues(const ChipFuseLayouts& layouts, const FuseBytes& given)
{
    FuseBytes current = layouts.Defaults();
    for (FuseByte byte : kFuseBytes)
        if (given[byte])
            current[byte] = given[byte];
    return current;
}
