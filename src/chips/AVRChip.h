#pragma once

#include <cstdint>

#include <wx/dynarray.h>
#include <wx/string.h>

// One chip of the chip database.
struct CAVRChip
{
    wxString m_strName;
    uint32_t m_nFlashSize = 0;
    uint32_t m_nEEPROMSize = 0;
    uint32_t m_nPageSize = 0;
    // Signature byte 0 in bits 0..7, byte 1 in 8..15, byte 2 in 16..23.
    uint32_t m_nSignature = 0;
    bool m_bLowFuse = false;
    bool m_bHighFuse = false;
    bool m_bExtFuse = false;
    bool m_bLockByte = false;
    bool m_bCalibration = false;
    int32_t m_nLowFuseLayout = 0;
    int32_t m_nHighFuseLayout = 0;
    int32_t m_nExtFuseLayout = 0;
    // The lock byte's layout in fuselayout.xml's LOCKBITS section; 0: none.
    int32_t m_nLockLayout = 0;
    wxString m_strPlacement;
    // Id of the chip's clock system in clocksystems.xml; 0: none. Read from
    // the chip's own CLOCK element, 1 when it has none.
    int32_t m_nClockSystem = kDefaultClockSystem;
    // Serial programming facts from the chip's ISP element; each is "not
    // known" when left out, and the programming then takes its safe course.
    // Chip erase time in microseconds, 0: not known.
    uint32_t m_nEraseDelayUs = 0;
    // Time of one EEPROM write in microseconds, 0: not known.
    uint32_t m_nEEPROMWriteUs = 0;
    // Bytes the EEPROM page instructions write at once, 0: no page mode.
    uint32_t m_nEEPROMPageSize = 0;
    // Whether the chip answers the RDY/BSY poll instruction.
    bool m_bPollReady = false;

    static constexpr int32_t kDefaultClockSystem = 1;
};

WX_DECLARE_OBJARRAY(CAVRChip, CAVRChipArray);
