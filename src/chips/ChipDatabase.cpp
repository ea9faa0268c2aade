#include "chips/ChipDatabase.h"

#include <cstdint>
#include <cstdlib>

#include <wx/filename.h>
#include <wx/intl.h>
#include <wx/log.h>
#include <wx/xml/xml.h>

#include "misc/NumberParse.h"
#include "misc/XmlDataFile.h"

namespace
{
// The C library's atoi on the 8-bit text: leading blanks, a sign, then digits
// up to the first other character; no digits give 0.
uint32_t ReadDecimal(const wxString& text)
{
    return static_cast<uint32_t>(static_cast<int>(std::strtol(text.utf8_str(), nullptr, 10)));
}

bool IsYes(const wxString& text)
{
    return text == wxS("YES");
}

void ReadFuse(const wxXmlNode& node, bool& present, int32_t& layout)
{
    present = IsYes(node.GetNodeContent());
    long id = 0; // stays 0 when the attribute is not a number
    ParseBaseN(node.GetAttribute("layout", "0"), 10, &id);
    layout = static_cast<int32_t>(id);
}

// A number of the ISP element; anything but plain decimal digits counts as
// not known (0).
uint32_t ReadFact(const wxXmlNode& node, const char* name)
{
    long value = 0;
    if (!ParseBaseN(node.GetAttribute(name, "0"), 10, &value) || value < 0 || value > 10000000)
        return 0;
    return static_cast<uint32_t>(value);
}

void ReadIspFacts(const wxXmlNode& node, CAVRChip& chip)
{
    chip.m_nEraseDelayUs = ReadFact(node, "erase");
    chip.m_nEEPROMWriteUs = ReadFact(node, "eeprom");
    chip.m_nEEPROMPageSize = ReadFact(node, "eeprompage");
    chip.m_bPollReady = IsYes(node.GetAttribute("poll", "NO"));
}

enum class SigResult
{
    Ok,
    TooShort,
    BadDigits
};

// Only the last six characters carry the three signature bytes; whatever
// stands before them is not looked at.
SigResult ReadSignature(const wxString& text, uint32_t& signature)
{
    if (text.length() <= 9)
        return SigResult::TooShort;
    long value = 0;
    // A sign would put bits above the three bytes; no device answers that.
    if (!ParseBaseN(text.Right(6), 16, &value) || value < 0)
        return SigResult::BadDigits;
    signature = static_cast<uint32_t>(value);
    return SigResult::Ok;
}

// Applies one child element of CHIP to the working record. Returns false
// when the chip must be dropped and the reading ends.
bool ApplyChipField(const wxXmlNode& field, CAVRChip& chip)
{
    const wxString& tag = field.GetName();
    const wxString text = field.GetNodeContent();
    if (tag == wxS("NAME"))
        chip.m_strName = text;
    else if (tag == wxS("FLASH"))
        chip.m_nFlashSize = ReadDecimal(text);
    else if (tag == wxS("EEPROM"))
        chip.m_nEEPROMSize = ReadDecimal(text);
    else if (tag == wxS("PAGE"))
        chip.m_nPageSize = ReadDecimal(text);
    else if (tag == wxS("SIG"))
    {
        switch (ReadSignature(text, chip.m_nSignature))
        {
        case SigResult::TooShort:
            wxLogError("%s", _("XML File: Invalid Device Signature"));
            return false;
        case SigResult::BadDigits:
            wxLogError("%s", _("ReadChips() : Invalid Device ID"));
            break;
        case SigResult::Ok:
            break;
        }
    }
    else if (tag == wxS("LFUSE"))
        ReadFuse(field, chip.m_bLowFuse, chip.m_nLowFuseLayout);
    else if (tag == wxS("HFUSE"))
        ReadFuse(field, chip.m_bHighFuse, chip.m_nHighFuseLayout);
    else if (tag == wxS("EFUSE"))
        ReadFuse(field, chip.m_bExtFuse, chip.m_nExtFuseLayout);
    else if (tag == wxS("LOCK"))
        ReadFuse(field, chip.m_bLockByte, chip.m_nLockLayout);
    else if (tag == wxS("CALIB"))
        chip.m_bCalibration = IsYes(text);
    else if (tag == wxS("PLACEMENT"))
        chip.m_strPlacement = text;
    else if (tag == wxS("ISP"))
        ReadIspFacts(field, chip);
    else if (tag == wxS("CLOCK"))
    {
        long id = 0; // a CLOCK that is not a number means no clock configuration
        ParseBaseN(text, 10, &id);
        chip.m_nClockSystem = static_cast<int32_t>(id);
    }
    return true;
}
}

wxString ChipDatabasePath()
{
    wxFileName path(".", "chips.xml");
    path.AppendDir("Data");
    return path.GetFullPath();
}

bool ReadChipDatabase(const wxString& path, CAVRChipArray& chips)
{
    // One record for the whole file: a tag a chip leaves out keeps the value
    // the chip before it gave.
    CAVRChip chip;

    wxXmlDocument doc;
    const XmlDataResult loaded = LoadXmlDataFile(path, doc);
    if (loaded.status != XmlDataStatus::Loaded)
    {
        wxLogError("%s", loaded.message);
        wxLogError("%s", _("Cannot Load chips.xml\n"));
        return false;
    }
    const wxXmlNode* root = doc.GetRoot();
    if (root->GetName() != "CHIPLIST")
    {
        wxLogError("%s", _("Invalid chips.xml filen\n"));
        return false;
    }

    for (const wxXmlNode* node = root->GetChildren(); node; node = node->GetNext())
    {
        if (node->GetType() != wxXML_ELEMENT_NODE || node->GetName() != wxS("CHIP"))
        {
            wxLogInfo("%s", _("Cannot find node CHIP\n"));
            return false;
        }
        // Unlike the other fields, the clock system is never taken over from
        // the chip before: chips that share fields rarely share a clock.
        chip.m_nClockSystem = CAVRChip::kDefaultClockSystem;
        // Nor are the serial programming facts: a chip without them is not
        // known, and is programmed the slow, safe way.
        chip.m_nEraseDelayUs = 0;
        chip.m_nEEPROMWriteUs = 0;
        chip.m_nEEPROMPageSize = 0;
        chip.m_bPollReady = false;
        for (const wxXmlNode* field = node->GetChildren(); field; field = field->GetNext())
        {
            if (field->GetType() == wxXML_ELEMENT_NODE && !ApplyChipField(*field, chip))
                return false;
        }
        chips.Add(chip);
    }
    return true;
}

wxString FormatChipHelp(const CAVRChip& chip)
{
    return wxString::Format(_("Name: %s   Flash: %u   EEPROM: %u   Signature: 0x%08X"), chip.m_strName,
                            chip.m_nFlashSize, chip.m_nEEPROMSize, chip.m_nSignature);
}

wxString FormatChipInfo(const CAVRChip& chip)
{
    const wxString stars(wxT('*'), 29);
    return wxString::Format("Chip Info\n"
                            "%s\n"
                            "Name:%s\n"
                            "Flash Size:%d Bytes\n"
                            "EEPROM Size:%d Bytes\n"
                            "Signature: 0x%06X\n"
                            "Page Size:%dBytes\n"
                            "\n"
                            "Low Fuse Byte Present:%d(Layout:%d)\n"
                            "High Fuse Byte Present: %d(Layout:%d)\n"
                            "Extended Fuse Byte Present: %d(Layout:%d)\n"
                            "Lock Byte Present: %d\n"
                            "Calibration Byte Present: %d\n"
                            "\n"
                            "%s",
                            stars, chip.m_strName, static_cast<int>(chip.m_nFlashSize),
                            static_cast<int>(chip.m_nEEPROMSize), chip.m_nSignature,
                            static_cast<int>(chip.m_nPageSize), int(chip.m_bLowFuse), chip.m_nLowFuseLayout,
                            int(chip.m_bHighFuse), chip.m_nHighFuseLayout, int(chip.m_bExtFuse),
                            chip.m_nExtFuseLayout, int(chip.m_bLockByte), int(chip.m_bCalibration), stars);
}

size_t ValidChipIndex(long stored, size_t chipCount)
{
    const uint32_t index = static_cast<uint32_t>(stored);
    return index < chipCount ? index : 0;
}
