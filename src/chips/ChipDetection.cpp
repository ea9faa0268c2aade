#include "chips/ChipDetection.h"

#include <wx/intl.h>

wxString FormatSignature(uint32_t signature)
{
    return wxString::Format("%02X %02X %02X", signature & 0xFF, (signature >> 8) & 0xFF,
                            (signature >> 16) & 0xFF);
}

std::vector<size_t> ChipsWithSignature(const CAVRChipArray& chips, uint32_t signature)
{
    std::vector<size_t> found;
    for (size_t i = 0; i < chips.GetCount(); ++i)
        if (chips[i].m_nSignature == signature)
            found.push_back(i);
    return found;
}

wxString SignatureLine(const CAVRChipArray& chips, uint32_t signature)
{
    wxString names;
    for (size_t index : ChipsWithSignature(chips, signature))
        names += (names.empty() ? "" : ", ") + chips[index].m_strName;
    if (names.empty())
        names = _("not in the chip database");
    return wxString::Format(_("Signature %s: %s"), FormatSignature(signature), names);
}

wxString DetectedChipLine(const CAVRChipArray& chips, uint32_t signature)
{
    const std::vector<size_t> found = ChipsWithSignature(chips, signature);
    if (found.empty())
        return wxString();
    const wxString& name = chips[found.front()].m_strName;
    if (found.size() == 1)
        return wxString::Format(_("Chip detected: %s"), name);
    return wxString::Format(_("Chip detected: %s (the first of %d chips with this signature)"), name,
                            static_cast<int>(found.size()));
}
