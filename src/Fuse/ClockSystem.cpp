#include "Fuse/ClockSystem.h"

#include <wx/filename.h>
#include <wx/log.h>
#include <wx/xml/xml.h>

#include "misc/NumberParse.h"
#include "misc/XmlDataFile.h"

namespace
{
// Every attribute the file leaves out reads as "-".
wxString Attr(const wxXmlNode& node, const char* name)
{
    return node.GetAttribute(name, "-");
}

// Appends to a list of kClockSlots entries; false when it is full.
template <typename Entry>
bool Append(Entry (&list)[kClockSlots], int& count, const Entry& entry)
{
    if (count >= kClockSlots)
        return false;
    list[count++] = entry;
    return true;
}
}

wxString ClockSystemPath()
{
    wxFileName path(".", "clocksystems.xml");
    path.AppendDir("Data");
    return path.GetFullPath();
}

bool CClockSystem::Load(int id) { return Load(id, ClockSystemPath()); }

bool CClockSystem::Load(int id, const wxString& path)
{
    wxXmlDocument doc;
    const XmlDataResult loaded = LoadXmlDataFile(path, doc);
    if (loaded.status != XmlDataStatus::Loaded)
    {
        wxLogError("%s", loaded.message);
        wxLogError("Cannot Load clocksystems.xml\n");
        return false;
    }
    return Load(id, doc);
}

bool CClockSystem::Load(int id, const wxXmlDocument& doc)
{
    const wxXmlNode* root = doc.GetRoot();
    if (!root || root->GetName() != "clock")
    {
        wxLogError("Invalid clocksystems.xml file\n");
        return false;
    }

    const wxXmlNode* match = nullptr;
    for (const wxXmlNode* node = root->GetChildren(); node && !match; node = node->GetNext())
    {
        if (node->GetType() != wxXML_ELEMENT_NODE || node->GetName() != "clocksystem")
            continue;
        const wxString text = Attr(*node, "id");
        if (text == "-")
        {
            wxLogError("A clocksystem must have a id. Line %d (clocksystems.xml)", node->GetLineNumber());
            return false;
        }
        long number = 0;
        if (!ParseBaseN(text, 10, &number))
        {
            wxLogError("A clocksystem's id must be a number. Line %d (clocksystems.xml)",
                       node->GetLineNumber());
            return false;
        }
        if (number == id)
            match = node;
    }
    if (!match)
        return false;

    // The object holds ten types and ten entries per list; whatever the file
    // has beyond that is left out and reported once.
    bool overflow = false;
    for (const wxXmlNode* node = match->GetChildren(); node; node = node->GetNext())
    {
        if (node->GetType() != wxXML_ELEMENT_NODE || node->GetName() != "type")
            continue;
        if (m_nTypes >= kClockSlots)
        {
            overflow = true;
            continue;
        }
        CClockType& type = m_Types[m_nTypes];
        type = CClockType();
        type.m_strName = Attr(*node, "name");
        type.m_strImage = Attr(*node, "image");
        type.m_strCksel = Attr(*node, "cksel");
        type.m_strOption = Attr(*node, "option");
        type.m_strPllck = Attr(*node, "pllck");
        for (const wxXmlNode* item = node->GetChildren(); item; item = item->GetNext())
        {
            if (item->GetType() != wxXML_ELEMENT_NODE)
                continue;
            const wxString& tag = item->GetName();
            bool stored = true;
            if (tag == "option")
                stored = Append(type.m_Options, type.m_nOptions,
                                CClockOption{Attr(*item, "details"), Attr(*item, "cksel")});
            else if (tag == "startuptime")
                stored = Append(type.m_StartupTimes, type.m_nStartupTimes,
                                CClockStartupTime{Attr(*item, "details"), Attr(*item, "sut"),
                                                  Attr(*item, "cksel0")});
            else if (tag == "ckopt")
                stored = Append(type.m_CkoptSettings, type.m_nCkoptSettings,
                                CClockCkopt{Attr(*item, "details"), Attr(*item, "value")});
            overflow = overflow || !stored;
        }
        ++m_nTypes;
    }
    if (overflow)
        wxLogWarning("Clock system %d (clocksystems.xml) has more than %d types or more than %d "
                     "entries in a list: the rest is ignored.",
                     id, kClockSlots, kClockSlots);
    return m_nTypes > 0;
}
