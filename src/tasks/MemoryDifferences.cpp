#include "tasks/MemoryDifferences.h"

#include <wx/intl.h>

namespace
{
// Texts with an en dash and an ellipsis: the catalogs hold them as UTF-8.
const char* const kRange = wxTRANSLATE("0x%04X–0x%04X: %u bytes differ (first: chip 0x%02X, file 0x%02X)");
const char* const kOneByte = wxTRANSLATE("0x%04X: 1 byte differs (chip 0x%02X, file 0x%02X)");
const char* const kMore = wxTRANSLATE("… and %zu more ranges, %llu bytes in all");

wxString Translated(const char* text) { return wxGetTranslation(wxString::FromUTF8(text)); }
}

void MemoryDifferences::Add(uint32_t address, uint8_t chip, uint8_t file)
{
    ++m_bytes;
    if (!m_ranges.empty() && m_ranges.back().last + 1 == address)
        m_ranges.back().last = address;
    else
        m_ranges.push_back({address, address, chip, file});
}

void MemoryDifferences::Compare(uint32_t address, const uint8_t* read, const uint8_t* image, uint32_t length)
{
    for (uint32_t i = 0; i < length; ++i)
        if (read[i] != image[i])
            Add(address + i, read[i], image[i]);
}

std::vector<wxString> MemoryDifferences::Lines(size_t shown) const
{
    std::vector<wxString> lines;
    for (size_t i = 0; i < m_ranges.size() && i < shown; ++i)
    {
        const Range& r = m_ranges[i];
        if (r.first == r.last)
            lines.push_back(wxString::Format(Translated(kOneByte), r.first, r.chip, r.file));
        else
            lines.push_back(wxString::Format(Translated(kRange), r.first, r.last, r.last - r.first + 1, r.chip, r.file));
    }
    if (m_ranges.size() > shown)
        lines.push_back(wxString::Format(Translated(kMore), m_ranges.size() - shown,
                                         static_cast<unsigned long long>(m_bytes)));
    return lines;
}
