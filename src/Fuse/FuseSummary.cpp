#include "Fuse/FuseSummary.h"

#include <wx/intl.h>
#include <wx/log.h>

#include <wx/filename.h>

#include "Fuse/ClockSafety.h"
#include "Fuse/FuseUnits.h"
#include "chips/AVRChip.h"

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

// The units file lives with the layouts it goes with.
wxString UnitsFileBeside(const wxString& layoutFile)
{
    return wxFileName(wxFileName(layoutFile).GetPath(), "fuseunits.xml").GetFullPath();
}

// "Brown-out: on at 2.7 V", "Brown-out: off"; the raw bits where the chip's
// table is missing or does not define the value. Empty when the chip has no
// brown-out detector bits.
wxString BrownOutFact(const ChipFuseLayouts& layouts, const FuseBytes& bytes, const ChipFuseUnits& units)
{
    const wxString bodLevel = BitField(layouts, bytes, {"BODLEVEL2", "BODLEVEL1", "BODLEVEL0", "BODLEVEL"});
    // Enabled by BODEN, by the mode bits BODACT (11: disabled), or by the
    // level itself (all ones: disabled).
    std::optional<bool> enabled = Programmed(layouts, bytes, "BODEN");
    if (!enabled)
    {
        const wxString mode = BitField(layouts, bytes, {"BODACT1", "BODACT0"});
        if (!mode.empty())
            enabled = mode != "11";
    }
    if (bodLevel.empty())
        return enabled && !*enabled ? _("Brown-out: off") : wxString();
    const auto level = units.BrownOut(bodLevel);
    if (enabled && !*enabled)
        return _("Brown-out: off");
    if (level && level->volts.empty())
        return _("Brown-out: off");
    if (level)
        return wxString::Format(_("Brown-out: on at %s V"), level->volts);
    if (units.HasBrownOutTable())
        return wxString::Format(_("Brown-out: level not defined for this chip (BODLEVEL = %s)"), bodLevel);
    if (!enabled && bodLevel.find('0') == wxString::npos)
        return _("Brown-out: off");
    return wxString::Format(_("Brown-out: on (BODLEVEL = %s)"), bodLevel);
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

    const ChipFuseUnits units(chip.m_strName, UnitsFileBeside(layoutFile));
    wxString facts = BrownOutFact(layouts, current, units);
    wxString bootLine;
    if (const auto bootrst = Programmed(layouts, current, "BOOTRST"))
    {
        const wxString size = BitField(layouts, current, {"BOOTSZ1", "BOOTSZ0"});
        const auto boot = units.Boot(size);
        if (boot)
        {
            facts += (facts.empty() ? "" : "; ")
                     + (*bootrst ? _("reset starts the boot loader") : _("reset starts at address 0"));
            // Datasheets give the start as a word address, avrdude and HEX
            // files as a byte address: both, so neither reader converts.
            const long startWord = static_cast<long>(chip.m_nFlashSize / 2) - boot->words;
            bootLine = wxString::Format(_("Boot section: %ld words (%ld bytes) from 0x%04lX (word 0x%04lX)"),
                                        boot->words, boot->words * 2, startWord * 2, startWord);
        }
        else
            facts += (facts.empty() ? "" : "; ")
                     + (*bootrst ? wxString::Format(_("reset starts the boot loader (BOOTSZ = %s)"), size)
                                 : wxString::Format(_("reset starts at address 0 (BOOTSZ = %s)"), size));
    }
    if (const auto eesave = Programmed(layouts, current, "EESAVE"))
        facts += (facts.empty() ? "" : "; ")
                 + (*eesave ? _("EEPROM kept by chip erase (EESAVE)") : _("EEPROM cleared by chip erase"));
    if (!facts.empty())
        text += "\n" + facts;
    if (!bootLine.empty())
        text += "\n" + bootLine;

    // Risks of these values against the factory setting the chip left with:
    // the first line of each question, which says what the change does.
    for (const FuseWarning& warning :
         ChipFuseSafetyCheck(chip, clockFile).Check(FuseChange{layouts, layouts.Defaults(), values}))
        summary.risks += (summary.risks.empty() ? "" : "\n") + warning.question.BeforeFirst('\n');
    return summary;
}
