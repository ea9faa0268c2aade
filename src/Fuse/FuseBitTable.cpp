#include "Fuse/FuseBitTable.h"

#include <wx/intl.h>

#include "Fuse/FuseLayout.h"

void FuseBitTable::SetLayout(const CFuseLayout& layout, int value)
{
    m_nDefaultMask = 0;
    m_nUnimplementedMask = 0;
    m_nUnlistedMask = 0;
    for (int i = 0; i < 8; ++i)
    {
        if (!layout.HasBit(i))
            m_nUnlistedMask |= 1u << i;
        if (layout.BitName(i) == kUnimplementedBit)
            m_nUnimplementedMask |= 1u << i;
        if (layout.BitDefault(i))
            m_nDefaultMask |= 1u << i;
    }
    m_nValue = value | static_cast<int32_t>(m_nUnimplementedMask);
}

FuseBitTable::Toggle FuseBitTable::ToggleBit(long row)
{
    if (row < 0 || row > 7)
        return Toggle::Ignored;
    if (IsUnimplemented(static_cast<int>(row)))
        return Toggle::Unimplemented;
    m_nValue ^= 1 << row;
    return Toggle::Done;
}

void FuseBitTable::LoadDefaults()
{
    const uint32_t listed = ~m_nUnlistedMask & 0xFF;
    m_nValue = static_cast<int32_t>((m_nDefaultMask & listed) | (static_cast<uint32_t>(m_nValue) & m_nUnlistedMask)
                                    | m_nUnimplementedMask);
}

wxString FuseBitTable::StatusText(bool one)
{
    return one ? _("UN PROGRAMMED(1)") : _("PROGRAMMED(0)");
}
