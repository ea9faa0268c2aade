#pragma once

#include <optional>
#include <vector>

#include <wx/string.h>

// "./Data/fuseunits.xml": fuse field values in units, per chip.
wxString FuseUnitsPath();

// What one chip's BODLEVEL and BOOTSZ values mean, from fuseunits.xml: the
// brown-out trigger level of each BODLEVEL value and the boot section size of
// each BOOTSZ value. Values are the field's bits as written in the file,
// highest bit first ("101"). A chip the file does not list, or a file that
// cannot be read, has no tables; the summary then names the raw bits.
class ChipFuseUnits
{
public:
    // Failures go to the log ("Cannot Load fuseunits.xml\n", after the
    // limit it broke where there is one).
    ChipFuseUnits(const wxString& chipName, const wxString& file = FuseUnitsPath());

    struct BrownOutLevel
    {
        wxString bits;
        wxString volts; // "2.7"; empty: this value turns the detector off
    };
    struct BootSize
    {
        wxString bits;
        long words = 0;
    };

    bool HasBrownOutTable() const { return !m_levels.empty(); }
    bool HasBootTable() const { return !m_sizes.empty(); }
    // None when the value is not in the table (a reserved value).
    std::optional<BrownOutLevel> BrownOut(const wxString& bits) const;
    std::optional<BootSize> Boot(const wxString& bits) const;

    const std::vector<BrownOutLevel>& BrownOutLevels() const { return m_levels; }
    const std::vector<BootSize>& BootSizes() const { return m_sizes; }

private:
    std::vector<BrownOutLevel> m_levels;
    std::vector<BootSize> m_sizes;
};
