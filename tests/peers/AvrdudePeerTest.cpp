// avrdude, a USBasp host written by others, against the virtual USBasp.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "programmer/DUZAvid.h"
#include "settings/Settings.h"
#include "tasks/RecordingHost.h"
#include "tasks/TaskEngine.h"
#include "tasks/TestChips.h"
#include "support/Shell.h"
#include "support/TestEnv.h"
#include "support/TestFiles.h"
#include "usbasp_sim/Sim.h"

namespace
{
using testenv::HaveTool;
using testenv::ReadFile;
using testenv::WriteFile;

// Intel HEX of bytes placed at an address, 16 bytes a record.
std::string IntelHex(uint32_t address, const std::vector<uint8_t>& bytes)
{
    std::ostringstream out;
    auto record = [&out](int type, uint16_t offset, const std::vector<uint8_t>& data) {
        unsigned sum = data.size() + (offset >> 8) + (offset & 0xFF) + type;
        char head[16];
        std::snprintf(head, sizeof head, ":%02X%04X%02X", static_cast<unsigned>(data.size()), offset, type);
        out << head;
        for (uint8_t b : data)
        {
            char hex[3];
            std::snprintf(hex, sizeof hex, "%02X", b);
            out << hex;
            sum += b;
        }
        char tail[4];
        std::snprintf(tail, sizeof tail, "%02X", (0x100 - (sum & 0xFF)) & 0xFF);
        out << tail << "\n";
    };
    uint32_t upper = 0xFFFFFFFF;
    for (size_t i = 0; i < bytes.size(); i += 16)
    {
        const uint32_t at = address + static_cast<uint32_t>(i);
        if ((at >> 16) != upper)
        {
            upper = at >> 16;
            record(4, 0, {static_cast<uint8_t>(upper >> 8), static_cast<uint8_t>(upper)});
        }
        const size_t n = std::min<size_t>(16, bytes.size() - i);
        record(0, at & 0xFFFF, std::vector<uint8_t>(bytes.begin() + i, bytes.begin() + i + n));
    }
    record(1, 0, {});
    return out.str();
}

std::vector<uint8_t> Pattern(size_t n, unsigned seed)
{
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i)
    {
        seed = seed * 1103515245u + 12345u;
        v[i] = static_cast<uint8_t>(seed >> 16);
    }
    return v;
}

class AvrdudePeer : public testing::Test
{
protected:
    void SetUp() override
    {
        if (const std::string missing = testenv::AvrdudeMissing(); !missing.empty())
            GTEST_SKIP() << missing;
        dir = testenv::MakeTempDir("avrdude");
        state = dir + "/usbasp-sim.state";
        usbasp_sim::Reset();
    }

    void TearDown() override { usbasp_sim::Reset(); }

    // Runs avrdude over the virtual USBasp; returns its exit status and
    // leaves its output in `output`.
    int Avrdude(const std::string& chip, const std::string& part, const std::string& operations)
    {
        const std::string log = dir + "/avrdude.log";
        const std::string command = "cd " + dir + " && env -u USBASP_SIM_FAULT -u USBASP_SIM_TIMING" +
                                    " LD_PRELOAD=" + USBASP_SIM_LIBRARY + " USBASP_SIM_STATE=" + state +
                                    " USBASP_SIM_CHIP=" + chip + " USBASP_SIM_STATS=" + dir + "/stats.json" +
                                    " avrdude -c usbasp -p " + part + " " + operations + " >" + log + " 2>&1";
        const int status = std::system(command.c_str());
        output = ReadFile(log);
        return status;
    }

    // Our driver on the chip avrdude left behind.
    void OpenOurs(const std::string& chip)
    {
        usbasp_sim::Reset();
        ASSERT_TRUE(usbasp_sim::SetChip(chip));
        usbasp_sim::SetStateFile(state);
        ASSERT_TRUE(prog.Open());
        ASSERT_TRUE(prog.PowerOn());
    }

    std::vector<uint8_t> ReadFlash(uint32_t address, size_t n)
    {
        std::vector<uint8_t> bytes(n);
        for (size_t done = 0; done < n; done += 128)
            EXPECT_TRUE(prog.ReadFlash(address + done, bytes.data() + done, std::min<int>(128, n - done)));
        return bytes;
    }

    std::string dir, state, output;
    DUZAvid prog;
};
}

TEST_F(AvrdudePeer, ProgramsFlashEepromAndFusesThatOurDriverReadsBack)
{
    // A real program when the AVR tool chain is there, plain bytes otherwise.
    std::vector<uint8_t> program = Pattern(3000, 1);
    if (HaveTool("avr-gcc") && HaveTool("avr-objcopy"))
    {
        WriteFile(dir + "/blink.c", "#include <avr/io.h>\n#include <util/delay.h>\n"
                                    "int main(void) { DDRB |= _BV(5);\n"
                                    "  for (;;) { PORTB ^= _BV(5); _delay_ms(250); } }\n");
        ASSERT_EQ(std::system(("cd " + dir + " && avr-gcc -mmcu=atmega328p -DF_CPU=16000000UL -Os -o blink.elf blink.c"
                               " && avr-objcopy -O ihex -R .eeprom blink.elf program.hex"
                               " && avr-objcopy -O binary -R .eeprom blink.elf program.bin")
                                  .c_str()),
                  0);
        const std::string bin = ReadFile(dir + "/program.bin");
        program.assign(bin.begin(), bin.end());
        ASSERT_FALSE(program.empty());
    }
    else
    {
        WriteFile(dir + "/program.hex", IntelHex(0, program));
    }
    const std::vector<uint8_t> eeprom = Pattern(100, 2);
    WriteFile(dir + "/data.eep", IntelHex(0x20, eeprom));

    ASSERT_EQ(Avrdude("ATmega328P", "m328p",
                      "-U flash:w:program.hex:i -U eeprom:w:data.eep:i"
                      " -U lfuse:w:0xE2:m -U hfuse:w:0xD1:m -U efuse:w:0xFD:m"),
              0)
        << output;
    EXPECT_NE(output.find("0x1e950f"), std::string::npos) << output;
    EXPECT_NE(output.find("verified"), std::string::npos) << output;
    EXPECT_NE(ReadFile(dir + "/stats.json").find("\"transfers\""), std::string::npos);

    OpenOurs("ATmega328P");
    EXPECT_EQ(prog.ReadSignature(), 0x0F951Eu);
    EXPECT_EQ(ReadFlash(0, program.size()), program);
    std::vector<uint8_t> eepromBack(eeprom.size());
    ASSERT_TRUE(prog.ReadEEPROM(0x20, eepromBack.data(), 32));
    ASSERT_TRUE(prog.ReadEEPROM(0x40, eepromBack.data() + 32, 32));
    ASSERT_TRUE(prog.ReadEEPROM(0x60, eepromBack.data() + 64, 32));
    ASSERT_TRUE(prog.ReadEEPROM(0x80, eepromBack.data() + 96, 4));
    EXPECT_EQ(eepromBack, eeprom);
    uint8_t low = 0, high = 0, ext = 0;
    ASSERT_TRUE(prog.ReadLowFuse(&low));
    ASSERT_TRUE(prog.ReadHighFuse(&high));
    ASSERT_TRUE(prog.ReadExtendedFuse(&ext));
    EXPECT_EQ(low, 0xE2);
    EXPECT_EQ(high, 0xD1);
    EXPECT_EQ(ext, 0xFD);

    // And the other way round: what our driver writes, avrdude reads.
    const uint8_t mark[4] = {0xDE, 0xAD, 0xBE, 0xEF};
    ASSERT_TRUE(prog.WriteEEPROM(0x3FC, mark, 4));
    ASSERT_TRUE(prog.WriteLowFuse(0xFF));
    ASSERT_TRUE(prog.PowerOff());
    prog.Close();
    ASSERT_EQ(Avrdude("ATmega328P", "m328p", "-U eeprom:r:eeprom.bin:r -U lfuse:r:lfuse.txt:h"), 0) << output;
    const std::string dump = ReadFile(dir + "/eeprom.bin");
    ASSERT_EQ(dump.size(), 1024u);
    EXPECT_EQ(dump.substr(0x3FC), "\xDE\xAD\xBE\xEF");
    EXPECT_EQ(ReadFile(dir + "/lfuse.txt").substr(0, 4), "0xff");
}

TEST_F(AvrdudePeer, ReachesFlashAbove128KiB)
{
    const std::vector<uint8_t> top = Pattern(512, 3);
    WriteFile(dir + "/top.hex", IntelHex(0x3FE00, top));
    ASSERT_EQ(Avrdude("ATmega2560", "m2560", "-U flash:w:top.hex:i"), 0) << output;
    EXPECT_NE(output.find("0x1e9801"), std::string::npos) << output;

    OpenOurs("ATmega2560");
    EXPECT_EQ(ReadFlash(0x3FE00, top.size()), top);
    EXPECT_EQ(ReadFlash(0x1FE00, 128), std::vector<uint8_t>(128, 0xFF)) << "nothing 128 KiB lower";
}

// Our task engine writes many flash pages per request with the address set
// once per run, waits for the erase by the chip's time or its RDY/BSY answer,
// reads in long blocks and writes only the EEPROM bytes that differ, through
// the chip's page or byte instructions; avrdude reads back what it left on
// the chip (pages of 64, 128 and 256 bytes, EEPROM pages of 4 and 8 bytes,
// and a chip without EEPROM pages or the poll).
TEST_F(AvrdudePeer, ReadsBackWhatTheFewerTransferPathsWrote)
{
    struct Case
    {
        const char* chip;
        const char* part;
        uint32_t tasks;
    };
    const uint32_t all = TASK_ERASE_CHIP | TASK_WRITE_FLASH | TASK_WRITE_EEPROM;
    for (const Case& c : {Case{"ATmega2560", "m2560", all}, Case{"ATmega328P", "m328p", TASK_WRITE_EEPROM},
                          Case{"ATmega328P", "m328p", all}, Case{"ATmega88", "m88", all},
                          Case{"ATmega1284P", "m1284p", all}, Case{"ATmega8", "m8", all}})
    {
        SCOPED_TRACE(c.chip);
        const CAVRChip chip = ChipRecord(c.chip);
        std::vector<uint8_t> flash = Pattern(FLASH_IMAGE_SIZE, 5);
        std::fill(flash.begin() + chip.m_nFlashSize, flash.end(), 0xFF);
        std::fill(flash.begin() + 0x10000, flash.begin() + 0x10400, 0xFF); // a gap after the 64 KiB boundary
        std::vector<uint8_t> eeprom(EEPROM_IMAGE_SIZE, 0xFF);
        const std::vector<uint8_t> data = Pattern(chip.m_nEEPROMSize / 2, 6);
        std::copy(data.begin(), data.end(), eeprom.begin() + chip.m_nEEPROMSize / 4);

        usbasp_sim::Reset();
        ASSERT_TRUE(usbasp_sim::SetChip(c.chip));
        usbasp_sim::SetStateFile(state);
        // Old EEPROM content, half of it equal to the new.
        std::vector<uint8_t> old(chip.m_nEEPROMSize, 0x00);
        std::copy(data.begin(), data.begin() + data.size() / 2, old.begin() + chip.m_nEEPROMSize / 4);
        usbasp_sim::SetEeprom(0, old);
        usbasp_sim::SetFuse(usbasp_sim::FuseByte::High, 0xD1); // EESAVE: the erase keeps the EEPROM
        TaskRequest request;
        DUZAvid ours;
        request.m_pProg = &ours;
        request.m_pChip = &chip;
        request.m_pFlash = flash.data();
        request.m_pEEPROM = eeprom.data();
        request.m_nTasks = c.tasks;
        RecordingHost host;
        Settings settings;
        ASSERT_TRUE(TaskEngine(request, host, settings).Run());
        usbasp_sim::FlushState();
        usbasp_sim::Reset();

        ASSERT_EQ(Avrdude(c.chip, c.part, "-U flash:r:flash.bin:r -U eeprom:r:eeprom.bin:r"), 0) << output;
        const std::string flashDump = ReadFile(dir + "/flash.bin");
        const std::string eepromDump = ReadFile(dir + "/eeprom.bin");
        if (c.tasks & TASK_WRITE_FLASH)
        {
            // avrdude leaves out the blank end of the flash.
            ASSERT_LE(flashDump.size(), chip.m_nFlashSize);
            EXPECT_TRUE(std::equal(flashDump.begin(), flashDump.end(), flash.begin(),
                                   [](char a, uint8_t b) { return static_cast<uint8_t>(a) == b; }));
            EXPECT_TRUE(std::all_of(flash.begin() + flashDump.size(), flash.begin() + chip.m_nFlashSize,
                                    [](uint8_t b) { return b == 0xFF; }));
        }
        ASSERT_EQ(eepromDump.size(), chip.m_nEEPROMSize);
        EXPECT_TRUE(std::equal(eepromDump.begin(), eepromDump.end(), eeprom.begin(),
                               [](char a, uint8_t b) { return static_cast<uint8_t>(a) == b; }));
    }
}

TEST_F(AvrdudePeer, ReportsAMissingTarget)
{
    const std::string command = "-U signature:r:-:h";
    setenv("USBASP_SIM_FAULT", "no-target", 1);
    const std::string log = dir + "/avrdude.log";
    const int status = std::system(("cd " + dir + " && LD_PRELOAD=" + USBASP_SIM_LIBRARY + " USBASP_SIM_STATE=" +
                                    state + " avrdude -c usbasp -p m328p " + command + " >" + log + " 2>&1")
                                       .c_str());
    unsetenv("USBASP_SIM_FAULT");
    EXPECT_NE(status, 0) << ReadFile(log);
}
