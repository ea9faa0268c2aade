#include "Fuse/ChipFuseLayouts.h"

#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/xml/xml.h>

#include "chips/AVRChip.h"
#include "misc/XmlDataFile.h"

int FuseSectionOf(FuseByte byte)
{
    switch (byte)
    {
    case FuseByte::Low:
        return FUSE_SECTION_LOW;
    case FuseByte::High:
        return FUSE_SECTION_HIGH;
    case FuseByte::Ext:
        return FUSE_SECTION_EXT;
    }
    return 0;
}

const char* FuseByteWord(FuseByte byte)
{
    switch (byte)
    {
    case FuseByte::Low:
        return "low";
    case FuseByte::High:
        return "high";
    case FuseByte::Ext:
        return "extended";
    }
    return "";
}

namespace
{
// Why the file as a whole gives no layouts; empty when it was read and is a
// fuse layout file. Reported to the log as CFuseLayout::LoadLayout does.
wxString ReadLayoutFile(const wxString& file, wxXmlDocument& doc)
{
    const wxString fileName = wxFileName(file).GetFullName();
    const XmlDataResult loaded = LoadXmlDataFile(file, doc);
    switch (loaded.status)
    {
    case XmlDataStatus::Loaded:
        break;
    case XmlDataStatus::CannotOpen:
        wxLogError("Cannot Load fuselayout.xml\n");
        return wxFileExists(file) ? loaded.Reason() : wxString::Format("%s is missing", fileName);
    case XmlDataStatus::OverLimit:
        wxLogError("%s", loaded.message);
        wxLogError("Cannot Load fuselayout.xml\n");
        return loaded.Reason();
    case XmlDataStatus::NotWellFormed:
        wxLogError("Cannot Load fuselayout.xml\n");
        return wxString::Format("%s cannot be read (not a fuse layout file)", fileName);
    }
    if (doc.GetRoot()->GetName() != "FUSELAYOUTS")
    {
        wxLogError("Invalid fuselayout.xml filen\n");
        return wxString::Format("%s cannot be read (not a fuse layout file)", fileName);
    }
    return wxString();
}
}

ChipFuseLayouts::ChipFuseLayouts(const CAVRChip& chip, const wxString& file)
{
    const struct
    {
        bool present;
        int32_t id;
    } bytes[kFuseByteCount] = {
        {chip.m_bLowFuse, chip.m_nLowFuseLayout},
        {chip.m_bHighFuse, chip.m_nHighFuseLayout},
        {chip.m_bExtFuse, chip.m_nExtFuseLayout},
    };
    const wxString fileName = wxFileName(file).GetFullName();
    // Read once, through the bounded reader, for all three bytes.
    wxXmlDocument doc;
    bool read = false;
    for (int i = 0; i < kFuseByteCount; ++i)
    {
        if (!bytes[i].present)
            continue;
        const char* word = FuseByteWord(kFuseBytes[i]);
        if (bytes[i].id == 0)
        {
            m_problem = wxString::Format("%s names no %s fuse layout for %s", "chips.xml", word, chip.m_strName);
            continue;
        }
        if (!read)
        {
            read = true;
            const wxString fileProblem = ReadLayoutFile(file, doc);
            if (!fileProblem.empty())
            {
                m_problem = fileProblem;
                break; // reported once is enough
            }
        }
        auto layout = std::make_unique<CFuseLayout>(255);
        if (layout->LoadLayout(bytes[i].id, FuseSectionOf(kFuseBytes[i]), doc))
        {
            wxString missing;
            for (int p = 0; p < 8; ++p)
                if (!layout->HasBit(p))
                    missing += wxString::Format(missing.empty() ? "%d" : ", %d", p);
            if (!missing.empty() && m_problem.empty())
                m_problem = wxString::Format("%s: the %s fuse layout %d lacks bit %s", fileName, word,
                                             bytes[i].id, missing);
            m_layouts[i] = std::move(layout);
            continue;
        }
        if (m_problem.empty())
            m_problem = wxString::Format("%s has no %s fuse layout %d for %s", fileName, word, bytes[i].id,
                                         chip.m_strName);
    }
}

std::optional<ChipFuseLayouts::BitPlace> ChipFuseLayouts::Find(const wxString& name) const
{
    for (FuseByte byte : kFuseBytes)
    {
        const CFuseLayout* layout = Layout(byte);
        if (!layout)
            continue;
        for (int i = 0; i < 8; ++i)
            if (layout->BitName(i).IsSameAs(name, false))
                return BitPlace{byte, i};
    }
    return std::nullopt;
}

FuseBytes ChipFuseLayouts::Defaults() const
{
    FuseBytes defaults;
    for (FuseByte byte : kFuseBytes)
        if (const CFuseLayout* layout = Layout(byte))
            defaults[byte] = layout->DefaultByte();
    return defaults;
}

bool FuseReadBackMatches(uint8_t written, uint8_t readBack, const CFuseLayout* layout)
{
    const uint8_t differ = written ^ readBack;
    if (layout)
        return (differ & layout->ImplementedMask()) == 0;
    return (differ & ~readBack & 0xFF) == 0;
}
