#include "frame/FileFuses.h"

#include <wx/intl.h>

#include "chips/AVRChip.h"
#include "hex/AvrElf.h"

FileFuseValues FuseValuesOfFile(const AvrElfImage& elf, const CAVRChip& chip)
{
    FileFuseValues values;
    const bool present[] = {chip.m_bLowFuse, chip.m_bHighFuse, chip.m_bExtFuse, chip.m_bLockByte};
    const wxString labels[] = {_("Low Fuse"), _("High Fuse"), _("Extented Fuse"), _("Lock Fuse")};
    for (size_t i = 0; i < elf.fuses.size() && i < 3; ++i)
        values.bytes[i] = elf.fuses[i];
    values.bytes[3] = elf.lock;
    for (size_t i = 0; i < 4; ++i)
    {
        if (!present[i])
            values.bytes[i].reset();
        if (values.bytes[i])
            values.listing += wxString::Format("%s%s: %02X", values.listing.empty() ? "" : "\n", labels[i],
                                               *values.bytes[i]);
    }
    return values;
}
