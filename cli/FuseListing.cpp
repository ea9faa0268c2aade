#include "FuseListing.h"

wxString FuseBitListing(FuseByte byte, uint8_t value, const CFuseLayout* layout)
{
    wxString text = wxString::Format("%s fuse %02X\n", FuseByteWord(byte), value);
    if (!layout)
        return text + "  no bit layout for this byte\n";
    for (int p = 7; p >= 0; --p)
    {
        const bool one = (value >> p & 1) != 0;
        const char* state = layout->IsUnimplemented(p) ? "unused" : one ? "unprogrammed" : "programmed";
        text += wxString::Format("  bit %d  %-13s %-13s %s\n", p, layout->BitName(p), state, layout->BitDetails(p));
    }
    return text;
}
