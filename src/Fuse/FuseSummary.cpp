#include "Fuse/FuseSummary.h"

#include <wx/intl.h>
#include <wx/log.h>

#include "Fuse/ClockSafety.h"
#include "frame/AVRChip.h"

namespace
{
// The bits of these names, highest first, as "101"; empty when the layouts
// name none of them.
wxString BitField(const ChipFuseLayouts& layouts, const FuseBytes& bytes, std::initializer_list<const char*> names)
{
    wxString field;
    for (const char* name : names)
    {
        const auto place = layouts.Find(name);
        if (place && bytes[place->byte])
            field += ((*bytes[place->byte] >> place->position) & 1) ? "1" : "0";
    }
    return field;
}

// True when the bit is there and programmed.
std::optional<bool> Programmed(const ChipFuseLayouts& layouts, const FuseBytes& bytes, const char* name)
{
    const auto place = layouts.Find(name);
    if (!place || !bytes[place->byte])
        return std::nullopt;
    return ((*bytes[place->byte] >> place->position) & 1) == 0;
}
}

FuseSummary SummarizeFuses(const CAVRChip& chip, const FuseBytes& values, int ispClockSetting,
                           const wxString& layoutFile, const wxString& clockFile)
{
    wxLogNull quiet; // a file that cannot be read is named in the lines
    const ChipFuseLayouts layouts(chip, layoutFile);
    const FuseBytes current = CurrentFuseValues(layouts, values);
    const ChipClock clock(chip, clockFile);

    FuseSummary summary;
    wxString& text = summary.lines;
    text = clock.Describe(layouts, current);
    if (const auto hz = clock.EffectiveHz(layouts, current))
    {
        const wxString note = IspClockNote(*hz, ispClockSetting);
        if (!note.empty())
            text += "\n" + note;
    }

    wxString facts;
    const wxString bodLevel = BitField(layouts, current, {"BODLEVEL2", "BODLEVEL1", "BODLEVEL0", "BODLEVEL"});
    const auto boden = Programmed(layouts, current, "BODEN");
    if (boden)
        facts += *boden ? wxString::Format(_("Brown-out: on (BODLEVEL = %s)"), bodLevel) : _("Brown-out: off");
    else if (!bodLevel.empty())
        facts += bodLevel.find('0') == wxString::npos ? _("Brown-out: off")
                                                    : wxString::Format(_("Brown-out: on (BODLEVEL = %s)"), bodLevel);
    const auto bootrst = Programmed(layouts, current, "BOOTRST");
    if (bootrst)
    {
        const wxString size = BitField(layouts, current, {"BOOTSZ1", "BOOTSZ0"});
        facts += (facts.empty() ? "" : "; ")
                 + (*bootrst ? wxString::Format(_("reset starts the boot loader (BOOTSZ = %s)"), size)
                             : wxString::Format(_("reset starts at address 0 (BOOTSZ = %s)"), size));
    }
    if (const auto eesave = Programmed(layouts, current, "EESAVE"))
        facts += (facts.empty() ? "" : "; ")
                 + (*eesave ? _("EEPROM kept by chip erase (EESAVE)") : _("EEPROM cleared by chip erase"));
    if (!facts.empty())
        text += "\n" + facts;

    // Risks of these values against the factory setting the chip left with:
    // the first line of each question, which says what the change does.
    for (const FuseWarning& warning :
         ChipFuseSafetyCheck(chip, clockFile).Check(FuseChange{layouts, layouts.Defaults(), values}))
        summary.risks += (summary.risks.empty() ? "" : "\n") + warning.question.BeforeFirst('\n');
    return summary;
}
