#include "Fuse/FuseUnits.h"

#include <wx/filename.h>
#include <wx/log.h>
#include <wx/tokenzr.h>
#include <wx/xml/xml.h>

#include "misc/NumberParse.h"
#include "misc/XmlDataFile.h"

namespace
{
bool Lists(const wxXmlNode& group, const wxString& chip)
{
    wxStringTokenizer names(group.GetAttribute("chips"), " \t\r\n", wxTOKEN_STRTOK);
    while (names.HasMoreTokens())
        if (names.GetNextToken() == chip)
            return true;
    return false;
}

// Only 0s and 1s, so a value of the file can be compared with the chip's bits.
bool IsBits(const wxString& text)
{
    return !text.empty() && text.find_first_not_of("01") == wxString::npos;
}
}

wxString FuseUnitsPath()
{
    wxFileName path(".", "fuseunits.xml");
    path.AppendDir("Data");
    return path.GetFullPath();
}

ChipFuseUnits::ChipFuseUnits(const wxString& chipName, const wxString& file)
{
    wxXmlDocument doc;
    const XmlDataResult loaded = LoadXmlDataFile(file, doc);
    if (loaded.status != XmlDataStatus::Loaded)
    {
        // As the other data files: a limit is named, then the one line.
        if (loaded.status == XmlDataStatus::OverLimit)
            wxLogError("%s", loaded.message);
        wxLogError("Cannot Load fuseunits.xml\n");
        return;
    }
    if (doc.GetRoot()->GetName() != "FUSEUNITS")
    {
        wxLogError("Invalid fuseunits.xml file\n");
        return;
    }
    for (const wxXmlNode* group = doc.GetRoot()->GetChildren(); group; group = group->GetNext())
    {
        if (group->GetType() != wxXML_ELEMENT_NODE || !Lists(*group, chipName))
            continue;
        const bool brownOut = group->GetName() == "BROWNOUT";
        const bool boot = group->GetName() == "BOOT";
        for (const wxXmlNode* row = group->GetChildren(); row; row = row->GetNext())
        {
            if (row->GetType() != wxXML_ELEMENT_NODE)
                continue;
            const wxString bits = row->GetAttribute("bits");
            if (!IsBits(bits))
                continue;
            if (brownOut && row->GetName() == "LEVEL")
            {
                const wxString level = row->GetAttribute("level");
                double volts = 0;
                if (level == "off")
                    m_levels.push_back({bits, wxString()});
                else if (level.ToCDouble(&volts) && volts > 0)
                    m_levels.push_back({bits, level});
            }
            else if (boot && row->GetName() == "SIZE")
            {
                long words = 0;
                if (ParseBaseN(row->GetAttribute("words"), 10, &words) && words > 0)
                    m_sizes.push_back({bits, words});
            }
        }
    }
}

std::optional<ChipFuseUnits::BrownOutLevel> ChipFuseUnits::BrownOut(const wxString& bits) const
{
    for (const BrownOutLevel& level : m_levels)
        if (level.bits == bits)
            return level;
    return std::nullopt;
}

std::optional<ChipFuseUnits::BootSize> ChipFuseUnits::Boot(const wxString& bits) const
{
    for (const BootSize& size : m_sizes)
        if (size.bits == bits)
            return size;
    return std::nullopt;
}
