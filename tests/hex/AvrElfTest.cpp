// ELF files: avr-gcc's output loads as avr-objcopy extracts it, what we
// write reads back and is read by avr-objcopy, and a file that lies about
// itself is refused with its reason and changes nothing.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "chips/AVRChip.h"
#include "hex/AvrElf.h"
#include "hex/HexLoader.h"
#include "hex/MemoryFile.h"
#include "support/Shell.h"
#include "support/TestEnv.h"
#include "support/TestFiles.h"

using testing::HasSubstr;
using Bytes = std::vector<uint8_t>;

namespace
{
int Shell(const std::string& command)
{
    return std::system((command + " >/dev/null 2>&1").c_str());
}

std::string Quote(const std::string& s)
{
    return "'" + s + "'";
}

CAVRChip Chip(const char* name, uint32_t flash, uint32_t eeprom, uint32_t signature)
{
    CAVRChip chip;
    chip.m_strName = name;
    chip.m_nFlashSize = flash;
    chip.m_nEEPROMSize = eeprom;
    chip.m_nPageSize = 128;
    chip.m_nSignature = signature;
    chip.m_bLowFuse = chip.m_bHighFuse = chip.m_bExtFuse = chip.m_bLockByte = true;
    return chip;
}

const CAVRChip kMega328P = Chip("ATmega328P", 0x8000, 0x400, 0x0F951E);
const CAVRChip kMega2560 = Chip("ATmega2560", 0x40000, 0x1000, 0x01981E);

// The bytes avr-objcopy takes from `sections` of the ELF, through Intel HEX
// and our HEX loader, in an image of `size` bytes.
Bytes ObjcopyImage(const std::string& elf, const std::string& sections, uint32_t size, const std::string& hex)
{
    EXPECT_EQ(Shell("avr-objcopy -O ihex " + sections + " " + Quote(elf) + " " + Quote(hex)), 0);
    Bytes image(size);
    EXPECT_EQ(LoadHexFile(hex, image.data(), size), HEX_LOAD_OK) << hex;
    return image;
}

Bytes Loaded(const std::string& path, FileMemory memory, uint32_t size, const CAVRChip& chip)
{
    Bytes image(size, 0);
    const MemoryFileLoad load = LoadMemoryFile(path, memory, image.data(), size, &chip);
    EXPECT_EQ(load.result, HEX_LOAD_OK) << load.reason;
    EXPECT_EQ(load.format, FileFormat::Elf);
    return image;
}

// A small sound ELF file written by our own writer: flash, EEPROM, fuses,
// lock and the ATmega328P's signature.
AvrElfImage SampleImage()
{
    AvrElfImage image;
    image.flash = {0x0C, 0x94, 0x34, 0x00, 0x11, 0x22, 0x33, 0x44};
    image.eeprom = {1, 2, 3, 4, 5};
    image.fuses = {0xE2, 0xD9, 0xFD};
    image.lock = 0xFC;
    image.signature = {0x0F, 0x95, 0x1E};
    return image;
}

uint32_t Get32(const std::string& f, size_t at)
{
    uint32_t v = 0;
    std::memcpy(&v, f.data() + at, 4);
    return v;
}

void Put32(std::string& f, size_t at, uint32_t v) { std::memcpy(&f[at], &v, 4); }
void Put16(std::string& f, size_t at, uint16_t v) { std::memcpy(&f[at], &v, 2); }

// Offsets in a 32-bit ELF file: the header's table positions, a program
// header's and a section header's fields.
constexpr size_t kPhoff = 28, kShoff = 32, kMachine = 18, kPhnum = 44;
constexpr size_t kPhSize = 32, kPOffset = 4, kPPaddr = 12, kPFilesz = 16;
constexpr size_t kShSize = 40, kShOffset = 16, kShSizeField = 20;
}

TEST(AvrElf, GccProgramsLoadAsAvrObjcopyExtractsThem)
{
    if (!testenv::HaveTool("avr-gcc") || !testenv::HaveTool("avr-objcopy"))
        GTEST_SKIP() << "avr-gcc and avr-objcopy (gcc-avr, binutils-avr) are not installed";
    const std::string dir = testenv::MakeTempDir("avr_elf");
    const std::string source = testenv::TestDir() + "/fixtures/elf/fuses_eeprom.c";
    const struct
    {
        const char* name;
        const char* mcu;
        const char* defines;
        const CAVRChip& chip;
    } programs[] = {
        {"small", "atmega328p", "", kMega328P},
        {"large", "atmega2560", "-DLARGE", kMega2560},
    };
    for (const auto& p : programs)
    {
        SCOPED_TRACE(p.name);
        const std::string elf = dir + "/" + p.name + ".elf";
        ASSERT_EQ(Shell(std::string("avr-gcc -mmcu=") + p.mcu + " -Os " + p.defines + " -o " + Quote(elf) + " " +
                        Quote(source)),
                  0);
        const uint32_t flashSize = p.chip.m_nFlashSize, eepromSize = p.chip.m_nEEPROMSize;

        const Bytes flash = Loaded(elf, FileMemory::Flash, flashSize, p.chip);
        EXPECT_TRUE(flash == ObjcopyImage(elf, "-j .text -j .data", flashSize, dir + "/f.hex"));
        const Bytes eeprom = Loaded(elf, FileMemory::EEPROM, eepromSize, p.chip);
        EXPECT_TRUE(eeprom == ObjcopyImage(elf, "-j .eeprom --change-section-lma .eeprom=0", eepromSize,
                                           dir + "/e.hex"));
        if (std::string(p.name) == "large")
        {
            EXPECT_GT(std::count_if(flash.begin() + 0x10000, flash.end(), [](uint8_t b) { return b != 0xFF; }),
                      1000);
        }

        AvrElfImage image;
        wxString reason;
        ASSERT_TRUE(ReadAvrElf(elf, image, reason)) << reason;
        EXPECT_EQ(image.fuses, (Bytes{0xE2, 0xD9, 0xFD}));
        ASSERT_TRUE(image.lock);
        EXPECT_EQ(*image.lock, 0xFC);
        EXPECT_EQ(ElfSignature(image), p.chip.m_nSignature);

        // What we write from it, avr-objcopy reads as the same memories.
        const std::string ours = dir + "/" + p.name + "_ours.elf";
        ASSERT_TRUE(SaveAvrElf(ours, image, &reason)) << reason;
        EXPECT_TRUE(ObjcopyImage(ours, "-j .text", flashSize, dir + "/of.hex") == flash);
        EXPECT_TRUE(ObjcopyImage(ours, "-j .eeprom --change-section-lma .eeprom=0", eepromSize, dir + "/oe.hex") ==
                    eeprom);
        ASSERT_EQ(Shell("avr-objcopy -O binary -j .fuse " + Quote(ours) + " " + Quote(dir + "/fuse.bin")), 0);
        EXPECT_EQ(testenv::ReadBytes(dir + "/fuse.bin"), (Bytes{0xE2, 0xD9, 0xFD}));
        ASSERT_EQ(Shell("avr-objcopy -O binary -j .lock " + Quote(ours) + " " + Quote(dir + "/lock.bin")), 0);
        EXPECT_EQ(testenv::ReadBytes(dir + "/lock.bin"), (Bytes{0xFC}));
    }
}

TEST(AvrElf, WhatWeWriteReadsBack)
{
    const std::string path = testenv::MakeTempDir("elf_round") + "/chip.elf";
    AvrElfImage image = SampleImage();
    image.flash.resize(0x8000, 0xFF); // blank flash past the program is left out
    wxString reason;
    ASSERT_TRUE(SaveAvrElf(path, image, &reason)) << reason;

    AvrElfImage back;
    ASSERT_TRUE(ReadAvrElf(path, back, reason)) << reason;
    EXPECT_EQ(back.flash, SampleImage().flash);
    EXPECT_EQ(back.eeprom, image.eeprom);
    EXPECT_EQ(back.fuses, image.fuses);
    EXPECT_EQ(back.lock, image.lock);
    EXPECT_EQ(back.signature, image.signature);
}

// Each field that can lie, changed in a sound file: the load gives its
// reason and leaves the image as it was.
TEST(AvrElf, BrokenFilesAreRefusedWithTheirReasonAndChangeNothing)
{
    const std::string dir = testenv::MakeTempDir("elf_broken");
    const std::string good = dir + "/good.elf";
    ASSERT_TRUE(SaveAvrElf(good, SampleImage()));
    const std::string sound = testenv::ReadFile(good);
    const uint32_t phoff = Get32(sound, kPhoff), shoff = Get32(sound, kShoff);
    // The program headers of .text, .eeprom and .fuse.
    const size_t text = phoff, eeprom = phoff + kPhSize, fuse = phoff + 2 * kPhSize;
    const size_t firstSection = shoff + kShSize;          // section 1: .text

    const struct
    {
        const char* name;
        std::function<void(std::string&)> change;
        const char* reason;
        const CAVRChip* chip;
    } cases[] = {
        {"cut in the header", [](std::string& f) { f.resize(30); }, "not an ELF file", &kMega328P},
        {"cut in the data", [](std::string& f) { f.resize(f.size() / 2); }, "past the end of the file", &kMega328P},
        {"cut in the section table", [](std::string& f) { f.resize(f.size() - 20); }, "section table",
         &kMega328P},
        {"64-bit class", [](std::string& f) { f[4] = 2; }, "32-bit little-endian", &kMega328P},
        {"big-endian", [](std::string& f) { f[5] = 2; }, "32-bit little-endian", &kMega328P},
        {"another machine", [](std::string& f) { Put16(f, kMachine, 40); }, "machine 40", &kMega328P},
        {"segment offset past the end", [&](std::string& f) { Put32(f, text + kPOffset, 0x100000); },
         "ELF segment 0", &kMega328P},
        {"segment size lies", [&](std::string& f) { Put32(f, text + kPFilesz, 0x7FFFFFF0); }, "ELF segment 0",
         &kMega328P},
        {"section size lies", [&](std::string& f) { Put32(f, firstSection + kShSizeField, 0x10000); },
         "ELF section 1", &kMega328P},
        {"section offset lies", [&](std::string& f) { Put32(f, firstSection + kShOffset, 0xFFFFFF00); },
         "ELF section 1", &kMega328P},
        {"program table past the end", [](std::string& f) { Put16(f, kPhnum, 900); }, "segment table",
         &kMega328P},
        {"overlapping segments", [&](std::string& f) { Put32(f, eeprom + kPPaddr, 0x4); }, "overlap at address 0x4",
         &kMega328P},
        {"segment in RAM", [&](std::string& f) { Put32(f, eeprom + kPPaddr, 0x800100); }, "0x800100",
         &kMega328P},
        {"segment past every memory", [&](std::string& f) { Put32(f, eeprom + kPPaddr, 0x900000); }, "0x900000",
         &kMega328P},
        {"flash past the chip", [&](std::string& f) { Put32(f, text + kPPaddr, 0x7FFC); }, "does not fit",
         &kMega328P},
        {"fuses past their region", [&](std::string& f) { Put32(f, fuse + kPPaddr, 0x820001); },
         "past the end of its memory", &kMega328P},
        {"signature of another chip", [](std::string&) {}, "1E 95 0F, not for the selected ATmega2560",
         &kMega2560},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::string broken = sound;
        c.change(broken);
        const std::string path = dir + "/broken.elf";
        testenv::WriteFile(path, broken);

        Bytes image(0x8000, 0x5A);
        const MemoryFileLoad load = LoadMemoryFile(path, FileMemory::Flash, image.data(), 0x8000, c.chip);
        EXPECT_NE(load.result, HEX_LOAD_OK);
        EXPECT_THAT(std::string(load.reason.utf8_str()), HasSubstr(c.reason));
        EXPECT_FALSE(load.elf);
        EXPECT_TRUE(std::all_of(image.begin(), image.end(), [](uint8_t b) { return b == 0x5A; }));
    }
}
