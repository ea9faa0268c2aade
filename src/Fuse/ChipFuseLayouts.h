#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

#include <wx/string.h>

#include "Fuse/FuseLayout.h"

struct CAVRChip;

// The three fuse bytes, in the order the program lists them.
enum class FuseByte
{
    Low,
    High,
    Ext,
};
constexpr int kFuseByteCount = 3;
constexpr FuseByte kFuseBytes[kFuseByteCount] = {FuseByte::Low, FuseByte::High, FuseByte::Ext};

// The fuselayout.xml section of a byte.
int FuseSectionOf(FuseByte byte);
// "low", "high" or "extended" (not translated: console and log texts).
const char* FuseByteWord(FuseByte byte);

// A value for some of the three fuse bytes.
struct FuseBytes
{
    std::array<std::optional<uint8_t>, kFuseByteCount> value;

    std::optional<uint8_t>& operator[](FuseByte byte) { return value[static_cast<int>(byte)]; }
    const std::optional<uint8_t>& operator[](FuseByte byte) const { return value[static_cast<int>(byte)]; }
};

// The layouts of one chip's fuse bytes, loaded once. A byte the chip lacks,
// or whose layout id is 0, has none; so has every byte when the file cannot
// be read (the loader reports that through the log).
class ChipFuseLayouts
{
public:
    explicit ChipFuseLayouts(const CAVRChip& chip, const wxString& file = FuseLayoutPath());

    // Why a byte the chip has lacks a whole layout, naming the file and what
    // is wrong ("fuselayout.xml: no high fuse layout 5 for ATmega328P");
    // empty when every byte has one that names all eight bits.
    const wxString& Problem() const { return m_problem; }

    // nullptr when the byte has no layout.
    const CFuseLayout* Layout(FuseByte byte) const { return m_layouts[static_cast<int>(byte)].get(); }

    // Where a bit of that name (ignoring case) is: the first one, low byte
    // first, lower position first.
    struct BitPlace
    {
        FuseByte byte;
        int position;
    };
    std::optional<BitPlace> Find(const wxString& name) const;

    // The factory defaults of every byte that has a layout.
    FuseBytes Defaults() const;

private:
    std::array<std::unique_ptr<CFuseLayout>, kFuseByteCount> m_layouts;
    wxString m_problem;
};

// Whether a fuse byte read back after writing `written` shows the write
// took. Only the bits the layout implements count; an unimplemented bit
// reads 1 whatever was written. Without a layout any bit may be unused, so
// a bit that reads 1 is accepted, and only a bit that reads 0 where 1 was
// written is a difference.
bool FuseReadBackMatches(uint8_t written, uint8_t readBack, const CFuseLayout* layout);
