#include "Target.h"

#include <algorithm>

namespace usbasp_sim
{

Target::Target(const Part& part) : m_part(&part)
{
    flash.assign(part.flashSize, 0xFF);
    eeprom.assign(part.eepromSize, 0xFF);
    for (int i = 0; i < 3; ++i)
        fuses[i] = part.fuseDefault[i];
    lock = 0xFF;
    calibration.fill(0xFF);
    for (int i = 0; i < part.calibrationCount; ++i)
        calibration[i] = part.calibration[i];
    for (int i = 0; i < 3; ++i)
        signature[i] = part.signature[i];
    m_pageBuffer.assign(part.pageSize, 0xFF);
    m_pageLoaded.assign(part.pageSize, false);
    m_eepromBuffer.assign(part.eepromPage, -1);
}

void Target::SetReset(bool held)
{
    m_reset = held;
    m_programming = false;
    m_extended = 0;
    ClearPageBuffers();
}

void Target::ClearPageBuffers()
{
    std::fill(m_pageBuffer.begin(), m_pageBuffer.end(), 0xFF);
    std::fill(m_pageLoaded.begin(), m_pageLoaded.end(), false);
    std::fill(m_eepromBuffer.begin(), m_eepromBuffer.end(), -1);
}

uint8_t Target::ReadFuse(int which) const
{
    const uint8_t mask = m_part->fuseMask[which];
    if (mask == 0)
        return 0xFF;
    return static_cast<uint8_t>(fuses[which] | ~mask);
}

bool Target::EesaveProgrammed() const
{
    return (fuses[m_part->eesaveFuse] & (1u << m_part->eesaveBit)) == 0;
}

void Target::Erase()
{
    std::fill(flash.begin(), flash.end(), 0xFF);
    if (!EesaveProgrammed())
        std::fill(eeprom.begin(), eeprom.end(), 0xFF);
    lock = 0xFF;
    std::fill(m_pageBuffer.begin(), m_pageBuffer.end(), 0xFF);
    std::fill(m_pageLoaded.begin(), m_pageLoaded.end(), false);
}

bool Target::WritePage(uint32_t wordAddress)
{
    const uint32_t pageBytes = m_part->pageSize;
    const uint32_t start = ((wordAddress * 2) % m_part->flashSize) / pageBytes * pageBytes;
    for (uint32_t i = 0; i < pageBytes; ++i)
        flash[start + i] &= m_pageBuffer[i];
    std::fill(m_pageBuffer.begin(), m_pageBuffer.end(), 0xFF);
    std::fill(m_pageLoaded.begin(), m_pageLoaded.end(), false);
    return true;
}

bool Target::Execute(const uint8_t in[4], uint8_t out[4])
{
    // The chip echoes each byte one byte later; the answer of a read comes
    // in the fourth byte.
    out[0] = m_lastOut;
    out[1] = in[0];
    out[2] = in[1];
    out[3] = in[2];
    m_lastOut = in[3];
    if (!m_reset)
    {
        out[0] = out[1] = out[2] = out[3] = 0xFF;
        return false;
    }
    if (!m_programming)
    {
        // Only the programming-enable instruction is heard; it answers 0x53
        // in the third byte once in sync.
        if (in[0] == 0xAC && in[1] == 0x53)
            m_programming = true;
        else
            out[0] = out[1] = out[2] = out[3] = 0xFF;
        return false;
    }

    if (in[0] == 0xF0)
    {
        // A part without the poll instruction answers nothing useful.
        out[3] = !m_part->pollsReady ? 0xFF : Busy() ? 0x01 : 0x00;
        return false;
    }
    if (Busy())
    {
        // Still writing: the instruction is lost, a read answers 0xFF (what
        // data polling of flash and EEPROM expects of a busy chip).
        out[3] = 0xFF;
        return false;
    }

    const uint32_t word = (static_cast<uint32_t>(m_extended) << 16) | (in[1] << 8) | in[2];
    const bool high = (in[0] & 0x08) != 0;
    const uint32_t eepromAddr = ((in[1] << 8) | in[2]) % m_part->eepromSize;
    switch (in[0])
    {
    case 0xAC:
        switch (in[1])
        {
        case 0x53:
            return false;
        case 0x80:
            Erase();
            BusyFor(m_eraseUs > 0 ? m_eraseUs : m_part->eraseUs);
            return true;
        case 0xA0:
            fuses[0] = in[3];
            return true;
        case 0xA8:
            if (m_part->fuseMask[1] == 0)
                return false;
            fuses[1] = in[3];
            return true;
        case 0xA4:
            if (m_part->fuseMask[2] == 0)
                return false;
            fuses[2] = in[3];
            return true;
        case 0xE0:
            // Lock bits can only be programmed; erase clears them.
            lock &= static_cast<uint8_t>(in[3] | ~m_part->lockMask);
            return true;
        }
        return false;
    case 0x30:
        out[3] = signature[in[2] & 0x03];
        if ((in[2] & 0x03) == 3)
            out[3] = 0xFF;
        return false;
    case 0x38:
        out[3] = calibration[in[2] & 0x03];
        return false;
    case 0x50:
        out[3] = in[1] == 0x08 ? ReadFuse(2) : ReadFuse(0);
        return false;
    case 0x58:
        out[3] = in[1] == 0x08 ? ReadFuse(1) : ReadLock();
        return false;
    case 0x20:
    case 0x28:
        out[3] = flash[(word * 2 + (high ? 1 : 0)) % m_part->flashSize];
        return false;
    case 0x40:
    case 0x48:
    {
        // A location cannot be loaded twice before the buffer is cleared.
        const uint32_t pageWords = m_part->pageSize / 2;
        const uint32_t at = (word % pageWords) * 2 + (high ? 1 : 0);
        if (!m_pageLoaded[at])
            m_pageBuffer[at] = in[3];
        m_pageLoaded[at] = true;
        return false;
    }
    case 0x4C:
        BusyFor(m_part->flashWriteUs);
        return WritePage(word);
    case 0x4D:
        m_extended = in[2];
        return false;
    case 0xA0:
        out[3] = eeprom[eepromAddr];
        return false;
    case 0xC0:
        eeprom[eepromAddr] = in[3];
        BusyFor(m_part->eepromWriteUs);
        return true;
    case 0xC1:
        if (m_part->eepromPaged)
            m_eepromBuffer[in[2] % m_part->eepromPage] = in[3];
        return false;
    case 0xC2:
    {
        if (!m_part->eepromPaged)
            return false;
        BusyFor(m_part->eepromWriteUs);
        const uint32_t start = eepromAddr / m_part->eepromPage * m_part->eepromPage;
        // Only the loaded bytes of the page are written.
        for (uint32_t i = 0; i < m_part->eepromPage; ++i)
            if (m_eepromBuffer[i] >= 0)
                eeprom[start + i] = static_cast<uint8_t>(m_eepromBuffer[i]);
        std::fill(m_eepromBuffer.begin(), m_eepromBuffer.end(), -1);
        return true;
    }
    }
    return false;
}

}
