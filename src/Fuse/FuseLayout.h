#pragma once

#include <cstdint>

#include <wx/string.h>

class wxXmlDocument;

// Sections of fuselayout.xml, one per fuse byte and one for the lock byte.
enum FuseSection
{
    FUSE_SECTION_HIGH = 1,
    FUSE_SECTION_LOW = 2,
    FUSE_SECTION_EXT = 3,
    // Not a fuse byte: the lock bits, laid out the same way.
    FUSE_SECTION_LOCK = 4,
};

// The name fuselayout.xml gives a bit the chip does not have.
extern const char* const kUnimplementedBit;

// "./Data/fuselayout.xml": the fuse layouts, relative to the working directory.
wxString FuseLayoutPath();

// Names, descriptions and factory defaults of the eight bits of one fuse
// byte, with the value of that byte being edited. Bit i is position i;
// 0 is programmed, 1 unprogrammed.
class CFuseLayout
{
public:
    // nVal -1 means "no value"; 256 or more is reported and taken as 255.
    explicit CFuseLayout(int nVal);

    // Fills names, descriptions and defaults from every LAYOUT with this id
    // in the section's elements of the file (later ones overwrite earlier
    // bits). True when at least one bit was stored. The value stays as it is.
    bool LoadLayout(int id, int section, const wxString& file = FuseLayoutPath());
    // The same from a file already read (by LoadXmlDataFile), so that one
    // bounded read serves several layouts.
    bool LoadLayout(int id, int section, const wxXmlDocument& doc);

    // Sets the first bit whose name matches (ignoring case) to 1 or 0.
    // False, and nothing changed, when no bit has that name.
    bool SetBitByName(const wxString& name, bool one);

    int GetValue() const { return m_nValue; }

    const wxString& BitName(int position) const { return m_strBitName[position]; }
    const wxString& BitDetails(int position) const { return m_strBitDetails[position]; }
    bool BitDefault(int position) const { return m_bDefault[position]; }

    // The loaded layout listed this bit (by any name, UNIMPLEMENTED too).
    bool HasBit(int position) const { return m_bListed[position]; }

    bool IsUnimplemented(int position) const { return m_strBitName[position] == kUnimplementedBit; }
    // The factory default byte: bit i set when bit i defaults to 1.
    uint8_t DefaultByte() const;
    // Bits the layout does not name UNIMPLEMENTED.
    uint8_t ImplementedMask() const;

private:
    wxString m_strBitName[8];
    wxString m_strBitDetails[8];
    // A bit the loaded layout does not list defaults to 1 (unprogrammed),
    // as a listed bit without a default does.
    bool m_bDefault[8] = {true, true, true, true, true, true, true, true};
    bool m_bListed[8] = {false, false, false, false, false, false, false, false};
    int32_t m_nValue;
};
