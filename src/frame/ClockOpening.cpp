#include "frame/ClockOpening.h"

#include <cstdint>

#include <wx/intl.h>

#include "chips/AVRChip.h"
#include "session/FuseValues.h"

ClockStart ClockStartValues(const CAVRChip& chip, const wxString& low, const wxString& high,
                            const wxString& ext)
{
    ClockStart start;
    if (chip.m_nClockSystem == 0)
    {
        start.message = _("There is no clock configuration for this chip: set its clock bits with Bit Details.");
        return start;
    }
    const struct
    {
        bool parse;
        const wxString& text;
        int& value;
        const char* invalid;
    } boxes[] = {
        {true, low, start.low, wxTRANSLATE("Invalid Value for Low Fuse Byte !")},
        {true, high, start.high, wxTRANSLATE("Invalid Value for High Fuse Byte !")},
        {chip.m_bExtFuse, ext, start.ext, wxTRANSLATE("Invalid Value for Extended Fuse Byte !")},
    };
    for (const auto& box : boxes)
    {
        if (!box.parse)
            continue;
        uint8_t value = 0;
        if (!ParseFuseByte(box.text, &value))
        {
            start.message = wxGetTranslation(box.invalid);
            return start;
        }
        box.value = value;
    }
    return start;
}

wxString BitDetailsMissingMessage(int section)
{
    switch (section)
    {
    case 1: return _("Sorry, High Fuse bit details NOT available for this chip");
    case 3: return _("Sorry, Extended Fuse bit details NOT available for this chip");
    default: return _("Sorry, Low Fuse bit details NOT available for this chip");
    }
}

wxString ClockSystemErrorMessage(int id) { return wxString::Format(_("Error Loading clock system with id=%d"), id); }
