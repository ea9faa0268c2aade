#include "Fuse/FuseLayout.h"

#include <wx/filename.h>
#include <wx/log.h>
#include <wx/xml/xml.h>

#include "misc/NumberParse.h"
#include "misc/XmlDataFile.h"

const char* const kUnimplementedBit = "UNIMPLEMENTED";

namespace
{
const char* SectionElement(int section)
{
    switch (section)
    {
    case FUSE_SECTION_HIGH:
        return "HIGHFUSE";
    case FUSE_SECTION_LOW:
        return "LOWFUSE";
    case FUSE_SECTION_EXT:
        return "EXTFUSE";
    case FUSE_SECTION_LOCK:
        return "LOCKBITS";
    default:
        return nullptr;
    }
}
}

wxString FuseLayoutPath()
{
    wxFileName path(".", "fuselayout.xml");
    path.AppendDir("Data");
    return path.GetFullPath();
}

CFuseLayout::CFuseLayout(int nVal) : m_nValue(nVal)
{
    for (int i = 0; i < 8; ++i)
    {
        m_strBitName[i] = "NO NAME";
        m_strBitDetails[i] = "NO Details Available";
    }
    if (nVal >= 256)
    {
        wxLogError("CFuseLayout::CFuseLayout() - nVal must be less than 256");
        m_nValue = 255;
    }
}

bool CFuseLayout::LoadLayout(int id, int section, const wxString& file)
{
    wxXmlDocument doc;
    const XmlDataResult loaded = LoadXmlDataFile(file, doc);
    if (loaded.status != XmlDataStatus::Loaded)
    {
        // A missing or broken file needs no more than our one line; a limit
        // is worth naming, as nothing else would tell.
        if (loaded.status == XmlDataStatus::OverLimit)
            wxLogError("%s", loaded.message);
        wxLogError("Cannot Load fuselayout.xml\n");
        return false;
    }
    return LoadLayout(id, section, doc);
}

bool CFuseLayout::LoadLayout(int id, int section, const wxXmlDocument& doc)
{
    const char* element = SectionElement(section);
    if (!doc.GetRoot() || doc.GetRoot()->GetName() != "FUSELAYOUTS")
    {
        wxLogError("Invalid fuselayout.xml filen\n");
        return false;
    }

    bool stored = false;
    for (const wxXmlNode* group = doc.GetRoot()->GetChildren(); group; group = group->GetNext())
    {
        if (group->GetType() != wxXML_ELEMENT_NODE || !element || group->GetName() != element)
            continue;
        for (const wxXmlNode* layout = group->GetChildren(); layout; layout = layout->GetNext())
        {
            if (layout->GetType() != wxXML_ELEMENT_NODE || layout->GetName() != "LAYOUT")
                continue;
            long layoutId = 0;
            if (!ParseBaseN(layout->GetAttribute("id", "0"), 10, &layoutId))
            {
                wxLogError("Invalid ID in fuse layout");
                continue;
            }
            if (layoutId != id)
                continue;
            for (const wxXmlNode* bit = layout->GetChildren(); bit; bit = bit->GetNext())
            {
                if (bit->GetType() != wxXML_ELEMENT_NODE || bit->GetName() != "BIT")
                    continue;
                long position = 0;
                if (!ParseBaseN(bit->GetAttribute("position", "N"), 10, &position) || position < 0
                    || position > 7)
                    continue;
                m_strBitName[position] = bit->GetAttribute("name", "NO-NAME");
                m_strBitDetails[position] = bit->GetAttribute("details", "NO-DETAILS");
                m_bDefault[position] = bit->GetAttribute("default", "1") == "1";
                m_bListed[position] = true;
                stored = true;
            }
        }
    }
    return stored;
}

bool CFuseLayout::SetBitByName(const wxString& name, bool one)
{
    for (int i = 0; i < 8; ++i)
    {
        if (!m_strBitName[i].IsSameAs(name, false))
            continue;
        if (one)
            m_nValue |= 1 << i;
        else
            m_nValue &= ~(1 << i);
        return true;
    }
    return false;
}

uint8_t CFuseLayout::DefaultByte() const
{
    uint8_t byte = 0;
    for (int i = 0; i < 8; ++i)
        if (m_bDefault[i])
            byte |= 1 << i;
    return byte;
}

uint8_t CFuseLayout::ImplementedMask() const
{
    uint8_t mask = 0;
    for (int i = 0; i < 8; ++i)
        if (!IsUnimplemented(i))
            mask |= 1 << i;
    return mask;
}
