#include "Fuse/FuseGuard.h"

#include <set>

#include <wx/intl.h>

#include "Fuse/ClockSystem.h"
#include "chips/AVRChip.h"
#include "chips/ChipDetection.h"

const GuardClockValue* GuardedChip::ClockValue(uint8_t byte) const
{
    const uint8_t value = byte & clockMask;
    for (size_t i = 0; i < clockValueCount; ++i)
        if (clockValues[i].value == value)
            return &clockValues[i];
    return nullptr;
}

bool GuardedField::Defines(uint8_t byteValue) const
{
    for (uint8_t value : values)
        if (value == (byteValue & mask))
            return true;
    return false;
}

bool GuardedChip::HasName(const wxString& chipName) const { return chipName == name; }

const GuardedChip* FindGuardedChip(uint32_t signature)
{
    for (const GuardedChip& chip : GuardedChips())
        if (chip.signature == signature)
            return &chip;
    return nullptr;
}

const GuardedChip* GuardedChipFor(const CAVRChip& chip)
{
    for (const GuardedChip& guard : GuardedChips())
        if (guard.signature == chip.m_nSignature && guard.HasName(chip.m_strName))
            return &guard;
    return FindGuardedChip(chip.m_nSignature);
}

std::optional<uint8_t> GuardClockField(const GuardedChip& guard, const FuseBytes& bytes)
{
    if (!bytes[guard.clockByte])
        return std::nullopt;
    return *bytes[guard.clockByte] & guard.clockMask;
}

GuardClockKind GuardKindOf(ClockSourceKind kind)
{
    switch (kind)
    {
    case ClockSourceKind::ExternalClock:
        return GuardClockKind::ExternalClock;
    case ClockSourceKind::Crystal:
        return GuardClockKind::Crystal;
    case ClockSourceKind::LowFrequencyCrystal:
        return GuardClockKind::LowFrequencyCrystal;
    case ClockSourceKind::ExternalRC:
        return GuardClockKind::ExternalRC;
    case ClockSourceKind::Unknown:
    case ClockSourceKind::InternalRC:
    case ClockSourceKind::InternalSlow:
        break;
    }
    return GuardClockKind::Internal;
}

bool IsExternal(GuardClockKind kind) { return kind != GuardClockKind::Internal; }

// The names clocksystems.xml gives these sources; their catalog entries come
// from there.
const char* GuardKindName(GuardClockKind kind)
{
    switch (kind)
    {
    case GuardClockKind::ExternalClock:
        return "External Clock";
    case GuardClockKind::Crystal:
        return "External Crystal or Ceramic Resonator";
    case GuardClockKind::LowFrequencyCrystal:
        return "External Low Frequency Crystal (32.768 kHz)";
    case GuardClockKind::ExternalRC:
        return "External RC Oscillator";
    case GuardClockKind::Internal:
        break;
    }
    return "";
}

namespace
{
const char* const kLayoutFile = "fuselayout.xml";

wxString BitPlace(FuseByte byte, int position)
{
    return wxString::Format("%s fuse bit %d", FuseByteWord(byte), position);
}

// The name the table gives the bit, or nullptr when it guards none there.
const char* GuardedName(const GuardedChip& guard, FuseByte byte, int position)
{
    for (const GuardedBit& bit : guard.lockOut)
        if (bit.byte == byte && bit.position == position)
            return bit.name;
    if (byte == guard.clockByte && guard.clockBitNames[position])
        return guard.clockBitNames[position];
    for (const GuardedField& field : guard.fields)
        if (field.byte == byte && field.bitNames[position])
            return field.bitNames[position];
    return nullptr;
}

bool IsGuardedName(const GuardedChip& guard, const wxString& name)
{
    for (const GuardedBit& bit : guard.lockOut)
        if (name.IsSameAs(bit.name, false))
            return true;
    for (const char* clockName : guard.clockBitNames)
        if (clockName && name.IsSameAs(clockName, false))
            return true;
    for (const GuardedField& field : guard.fields)
        for (const char* bitName : field.bitNames)
            if (bitName && name.IsSameAs(bitName, false))
                return true;
    return false;
}

wxString LayoutDisagreement(const CAVRChip& chip, const GuardedChip& guard, const ChipFuseLayouts& layouts)
{
    for (FuseByte byte : kFuseBytes)
    {
        const CFuseLayout* layout = layouts.Layout(byte);
        if (!layout)
            continue;
        const uint8_t factory = guard.factory[static_cast<int>(byte)];
        if (layout->DefaultByte() != factory)
            return wxString::Format("%s gives the %s fuse of %s the factory value %02X, not %02X", kLayoutFile,
                                    FuseByteWord(byte), chip.m_strName, layout->DefaultByte(), factory);
        for (int position = 0; position < 8; ++position)
        {
            const wxString& name = layout->BitName(position);
            const char* expected = GuardedName(guard, byte, position);
            if (expected && !name.IsSameAs(expected, false))
                return wxString::Format("%s names %s of %s \"%s\", not %s", kLayoutFile, BitPlace(byte, position),
                                        chip.m_strName, name, expected);
            if (!expected && IsGuardedName(guard, name))
                return wxString::Format("%s names %s of %s \"%s\", which is elsewhere", kLayoutFile,
                                        BitPlace(byte, position), chip.m_strName, name);
        }
    }
    return wxString();
}

// The field value a choice of the clock system sets, when it sets every bit
// of the field.
std::optional<uint8_t> ChoiceValue(const GuardedChip& guard, const CClockType& type, int option, int startup)
{
    ClockBits bits;
    ApplyClockChanges(SourceChanges(type), bits);
    if (option >= 0)
        ApplyClockChanges(OptionChanges(type, option), bits);
    ApplyClockChanges(StartupChanges(type, startup), bits);
    uint8_t value = 0;
    for (int position = 0; position < 8; ++position)
    {
        const char* name = guard.clockBitNames[position];
        if (!name)
            continue;
        std::optional<bool> bit;
        for (int b = 0; b < kClockBitCount; ++b)
            if (ClockBitName(static_cast<ClockBit>(b)).IsSameAs(name, false))
                bit = bits[b];
        if (!bit)
            return std::nullopt;
        if (*bit)
            value |= 1 << position;
    }
    return value;
}

wxString ClockDisagreement(const CAVRChip& chip, const GuardedChip& guard, const CClockSystem& system)
{
    const char* const file = "clocksystems.xml";
    std::set<uint8_t> reached;
    for (int t = 0; t < system.GetCount(); ++t)
    {
        const CClockType& type = system[t];
        const GuardClockKind kind = GuardKindOf(KindOfClockType(type));
        const int options = type.HasOptionList() ? type.GetOptionCount() : 1;
        if (type.GetStartupTimeCount() == 0)
            return wxString::Format("%s: the source \"%s\" of %s has no start-up time", file, type.GetName(),
                                    chip.m_strName);
        for (int o = 0; o < options; ++o)
            for (int s = 0; s < type.GetStartupTimeCount(); ++s)
            {
                const auto value = ChoiceValue(guard, type, type.HasOptionList() ? o : -1, s);
                if (!value)
                    return wxString::Format("%s: a choice of the source \"%s\" of %s leaves clock bits unset",
                                            file, type.GetName(), chip.m_strName);
                const GuardClockValue* known = guard.ClockValue(*value);
                if (!known)
                    return wxString::Format("%s: the source \"%s\" of %s sets the clock field to %02X, which the "
                                            "chip does not define",
                                            file, type.GetName(), chip.m_strName, *value);
                if (known->kind != kind)
                    return wxString::Format("%s: the source \"%s\" of %s is not what clock field %02X selects",
                                            file, type.GetName(), chip.m_strName, *value);
                reached.insert(*value);
            }
    }
    for (size_t i = 0; i < guard.clockValueCount; ++i)
        if (!reached.count(guard.clockValues[i].value))
            return wxString::Format("%s: no source of %s gives clock field %02X", file, chip.m_strName,
                                    guard.clockValues[i].value);
    return wxString();
}
}

wxString GuardDisagreement(const CAVRChip& chip, const GuardedChip& guard, const ChipFuseLayouts& layouts,
                           const CClockSystem* system)
{
    const bool present[kFuseByteCount] = {chip.m_bLowFuse, chip.m_bHighFuse, chip.m_bExtFuse};
    for (FuseByte byte : kFuseBytes)
    {
        const int i = static_cast<int>(byte);
        if (present[i] != guard.hasByte[i])
            return wxString::Format(present[i] ? "chips.xml gives %s a %s fuse it does not have"
                                               : "chips.xml gives %s no %s fuse",
                                    chip.m_strName, FuseByteWord(byte));
    }
    if (layouts.Problem().empty())
    {
        const wxString layout = LayoutDisagreement(chip, guard, layouts);
        if (!layout.empty())
            return layout;
    }
    if (guard.clockMask && chip.m_nClockSystem == 0)
        return wxString::Format("chips.xml gives %s no clock system", chip.m_strName);
    if (system)
        return ClockDisagreement(chip, guard, *system);
    return wxString();
}

void CheckGuardedLockOut(const GuardedChip& guard, const FuseChange& change, std::vector<FuseWarning>& warnings)
{
    for (const GuardedBit& bit : guard.lockOut)
    {
        const auto& was = change.current[bit.byte];
        const auto& will = change.next[bit.byte];
        if (!was || !will)
            continue;
        const bool before = ((*was >> bit.position) & 1) != 0;
        const bool after = ((*will >> bit.position) & 1) != 0;
        if (after == bit.endsProgrammingAt && before != bit.endsProgrammingAt)
            warnings.push_back(LockOutWarning(bit.name, bit.endsProgrammingAt, BitPlace(bit.byte, bit.position)));
    }
}

void CheckGuardedFields(const GuardedChip& guard, const FuseChange& change, std::vector<FuseWarning>& warnings)
{
    for (const GuardedField& field : guard.fields)
    {
        const auto& was = change.current[field.byte];
        const auto& will = change.next[field.byte];
        if (!was || !will || ((*was ^ *will) & field.mask) == 0 || field.Defines(*will))
            continue;
        wxString bits;
        for (int position = 7; position >= 0; --position)
            if (field.bitNames[position])
                bits += ((*will >> position) & 1) ? "1" : "0";
        warnings.push_back(
            {field.name,
             wxString::Format(_("The new fuse values give %s the value %s, which this chip does not define (a "
                                "reserved value).\nWhat the chip then does is not known.\n\nWrite the fuses "
                                "anyway?"),
                              field.name, bits),
             wxString::Format("%s = %s (%s fuse) is a value the chip does not define", field.name, bits,
                              FuseByteWord(field.byte))});
    }
}

void CheckWithGuardTable(const CAVRChip& chip, const GuardedChip* guard, const CClockSystem* system,
                         const FuseChange& change, std::vector<FuseWarning>& warnings)
{
    bool writes = false;
    for (FuseByte byte : kFuseBytes)
        writes = writes || change.next[byte].has_value();
    if (!writes)
        return;
    if (!guard)
    {
        const wxString signature = FormatSignature(chip.m_nSignature);
        warnings.push_back(
            {"SPIEN",
             wxString::Format(_("The program does not know the fuses of %s (signature %s), so the new fuse values "
                                "cannot be checked for bits that end ISP programming.\n\nWrite the fuses "
                                "anyway?"),
                              chip.m_strName, signature),
             wxString::Format("%s (signature %s) is not in the program's own fuse table: the fuse bits cannot be "
                              "checked",
                              chip.m_strName, signature)});
        CheckIspLockOut(change, warnings);
        return;
    }
    const wxString disagreement = GuardDisagreement(chip, *guard, change.layouts, system);
    if (!disagreement.empty())
        warnings.push_back(
            {"SPIEN",
             wxString::Format(_("The data files disagree with the program's own fuse table for this chip (%s). "
                                "They may be damaged, and then what they say about the new fuse values may be "
                                "wrong.\n\nWrite the fuses anyway?"),
                              disagreement),
             disagreement + ": the data files disagree with the program's own fuse table"});
    CheckGuardedLockOut(*guard, change, warnings);
    CheckGuardedFields(*guard, change, warnings);
}
