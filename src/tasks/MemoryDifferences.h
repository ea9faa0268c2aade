#pragma once

#include <cstdint>
#include <vector>

#include <wx/string.h>

// The differences a verification found between a chip and an image, as
// runs of consecutive differing addresses.
class MemoryDifferences
{
public:
    struct Range
    {
        uint32_t first;
        uint32_t last;
        uint8_t chip; // the first differing byte as read from the chip
        uint8_t file; // and as the image has it
    };

    // Adds one differing byte; addresses come in increasing order.
    void Add(uint32_t address, uint8_t chip, uint8_t file);
    // Compares `length` bytes read from `address` with the image there.
    void Compare(uint32_t address, const uint8_t* read, const uint8_t* image, uint32_t length);

    bool Empty() const { return m_ranges.empty(); }
    const std::vector<Range>& Ranges() const { return m_ranges; }
    uint64_t ByteCount() const { return m_bytes; }

    // The report: one line per range for the first `shown` ranges,
    // "0x01F0–0x01F3: 4 bytes differ (first: chip 0xFF, file 0x0C)", then
    // "… and N more ranges, M bytes in all" when there are more.
    std::vector<wxString> Lines(size_t shown = 20) const;

private:
    std::vector<Range> m_ranges;
    uint64_t m_bytes = 0;
};
