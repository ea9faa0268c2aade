#include "programmer/DUZAvid.h"

#include <algorithm>

// The USBasp behind the programmer seam.

std::string DUZAvid::Name() const { return "USBasp"; }

ProgrammerAbilities DUZAvid::Abilities() const
{
    ProgrammerAbilities abilities;
    // One control transfer reads at most 254 bytes for every firmware; writes
    // go in long requests until one is refused.
    abilities.readBlock = 254;
    abilities.writeBlock = 4096;
    abilities.ispClock = true;
    abilities.uartBridge = true;
    return abilities;
}

bool DUZAvid::WritePages(uint32_t address, const uint8_t* data, int length, int pageSize)
{
    // Every request starts a page (first-block flag), so the firmware writes
    // each page as its last byte arrives and no request leaves one open.
    return WriteFlash(address, data, length, pageSize, 1);
}

bool DUZAvid::WriteEEPROMChanges(uint32_t address, const uint8_t* image, const uint8_t* chip, uint32_t length,
                                 const EEPROMTiming& timing)
{
    const uint32_t writeUs = timing.writeUs;
    const uint32_t page = timing.pageSize;
    const uint32_t end = address + length;
    // The page way only for whole pages: a block that holds part of a page
    // goes byte by byte.
    if (writeUs > 0 && page > 0 && (page & (page - 1)) == 0 && address % page == 0 && length % page == 0)
    {
        for (uint32_t p = address; p < end; p += page)
        {
            bool loaded = false;
            // Only the loaded bytes of a page are written.
            for (uint32_t a = p; a < std::min(p + page, end); ++a)
            {
                if (image[a - address] == chip[a - address])
                    continue;
                if (!LoadEEPROMPageByte(a, static_cast<int>(page), image[a - address]))
                    return false;
                loaded = true;
            }
            if (loaded && (!WriteEEPROMPage(p, static_cast<int>(page)) || !WaitReady(writeUs, timing.pollReady)))
                return false;
        }
        return true;
    }
    if (writeUs > 0)
    {
        for (uint32_t a = address; a < end; ++a)
        {
            if (image[a - address] != chip[a - address]
                && (!WriteEEPROMByte(a, image[a - address]) || !WaitReady(writeUs, timing.pollReady)))
                return false;
        }
        return true;
    }
    for (uint32_t a = address; a < end;)
    {
        if (image[a - address] == chip[a - address])
        {
            ++a;
            continue;
        }
        uint32_t runEnd = a + 1;
        while (runEnd < end && image[runEnd - address] != chip[runEnd - address])
            ++runEnd;
        if (!WriteEEPROM(a, image + (a - address), static_cast<int>(runEnd - a)))
            return false;
        a = runEnd;
    }
    return true;
}

bool DUZAvid::ReadFuse(FuseMemory memory, uint8_t* value)
{
    switch (memory)
    {
    case FuseMemory::Low:
        return ReadLowFuse(value);
    case FuseMemory::High:
        return ReadHighFuse(value);
    case FuseMemory::Extended:
        return ReadExtendedFuse(value);
    case FuseMemory::Lock:
        return ReadLockByte(value);
    }
    return false;
}

bool DUZAvid::WriteFuse(FuseMemory memory, uint8_t value)
{
    switch (memory)
    {
    case FuseMemory::Low:
        return WriteLowFuse(value);
    case FuseMemory::High:
        return WriteHighFuse(value);
    case FuseMemory::Extended:
        return WriteExtendedFuse(value);
    case FuseMemory::Lock:
        return WriteLockByte(value);
    }
    return false;
}
