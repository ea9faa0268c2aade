#pragma once

#include <cstdint>

#include <wx/string.h>

class CFuseLayout;

// The rules of the fuse bit detail dialog without its window: the byte
// being edited, which bits are unimplemented and the factory defaults.
// Bit i is position i; 1 is unprogrammed.
class FuseBitTable
{
public:
    // Takes the layout's names and defaults; unimplemented bits read 1 from
    // here on, whatever the value says.
    void SetLayout(const CFuseLayout& layout, int value);

    enum class Toggle
    {
        Done,
        Unimplemented, // refused: the user is told so
        Ignored,       // not a bit row
    };
    Toggle ToggleBit(long row);

    // The factory defaults; unimplemented bits stay 1, and a bit the layout
    // does not list keeps its value (a damaged layout must not unprogram
    // SPIEN, say).
    void LoadDefaults();

    int Value() const { return m_nValue; }
    bool Bit(int position) const { return (m_nValue >> position & 1) != 0; }
    bool Default(int position) const { return (m_nDefaultMask >> position & 1) != 0; }
    bool IsUnimplemented(int position) const { return (m_nUnimplementedMask >> position & 1) != 0; }
    // The bit is not as the factory left it (an unimplemented bit never is:
    // it reads 1 whatever its listed default).
    bool DiffersFromDefault(int position) const
    {
        return !IsUnimplemented(position) && Bit(position) != Default(position);
    }

    // "UN PROGRAMMED(1)" or "PROGRAMMED(0)", translated.
    static wxString StatusText(bool one);

private:
    int32_t m_nValue = 0;
    uint32_t m_nDefaultMask = 0;
    uint32_t m_nUnimplementedMask = 0;
    uint32_t m_nUnlistedMask = 0;
};
