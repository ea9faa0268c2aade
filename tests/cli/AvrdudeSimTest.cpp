// vornix-avrdude where avrdude is called: the built program in a child
// process against the virtual USBasp through libusbasp-sim.so, with avrdude
// itself, on the same virtual chip, saying what the chip holds afterwards.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <vector>

#include "hex/HexSaver.h"
#include "support/Shell.h"
#include "support/TestEnv.h"
#include "support/TestFiles.h"

namespace
{
using testenv::ReadFile;

std::vector<uint8_t> Pattern(size_t size, uint32_t seed)
{
    std::vector<uint8_t> bytes(size);
    for (auto& b : bytes)
    {
        seed = seed * 1103515245u + 12345u;
        b = static_cast<uint8_t>(seed >> 16);
    }
    return bytes;
}

int Status(int status)
{
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string FirstLine(const std::string& text)
{
    return text.substr(0, text.find('\n'));
}

class AvrdudeSim : public testing::Test
{
protected:
    void SetUp() override
    {
        if (const std::string missing = testenv::AvrdudeMissing(); !missing.empty())
            GTEST_SKIP() << "avrdude is the referee here: " << missing;
    }

    // A fresh chip and the files the lines name: main.hex / firmware.hex /
    // sketch.hex (flash), main.eep (EEPROM), other.hex (differs at 0).
    void FreshChip()
    {
        dir = testenv::MakeTempDir("avrdude");
        ASSERT_TRUE(SaveHexFile(dir + "/main.hex", Pattern(3000, 1).data(), 3000));
        for (const char* name : {"firmware.hex", "sketch.hex"})
            ASSERT_TRUE(SaveHexFile(dir + "/" + name, Pattern(3000, 1).data(), 3000));
        ASSERT_TRUE(SaveHexFile(dir + "/main.eep", Pattern(100, 2).data(), 100));
        std::vector<uint8_t> other = Pattern(3000, 1);
        other[0] ^= 0x5A;
        ASSERT_TRUE(SaveHexFile(dir + "/other.hex", other.data(), 3000));
    }

    std::string Environment() const
    {
        return "cd '" + dir + "' && env -u USBASP_SIM_FAULT -u USBASP_SIM_TIMING LD_PRELOAD='" + USBASP_SIM_LIBRARY +
               "' USBASP_SIM_STATE='" + dir + "/chip.state' USBASP_SIM_CHIP=ATmega328P ";
    }

    // Runs our program; its exit status, with stdout and stderr kept.
    int Ours(const std::string& args)
    {
        const int status = std::system((Environment() + "'" + AVRDUDE_PROGRAM + "' " + args +
                                        " >out.txt 2>err.txt </dev/null")
                                           .c_str());
        out = ReadFile(dir + "/out.txt");
        err = ReadFile(dir + "/err.txt");
        // From the build tree, -v first says which data it reads.
        const std::string note = "vornix-avrdude: using the data folder " + testenv::DataDir() + " (the build tree's)\n";
        if (err.rfind(note, 0) == 0)
            err.erase(0, note.size());
        EXPECT_EQ(err.find("runtime error:"), std::string::npos) << err;
        return Status(status);
    }

    // avrdude on the same chip; its exit status, its messages in `log`.
    int Referee(const std::string& args)
    {
        const int status =
            std::system((Environment() + "avrdude -c usbasp -p m328p " + args + " >ref.txt 2>&1").c_str());
        log = ReadFile(dir + "/ref.txt");
        return Status(status);
    }

    std::string dir, out, err, log;
};
}

// Each line as an IDE, PlatformIO or a Makefile passes it, on a fresh chip.
TEST_F(AvrdudeSim, LinesPeopleHaveProgramTheChip)
{
    const struct
    {
        const char* before;  // avrdude's own operations first, "" for none
        const char* args;    // our command line
        int status;
        const char* firstLine;
        const char* alsoSays; // somewhere in the messages
        const char* referee;  // avrdude -U operations that must pass afterwards
    } cases[] = {
        // The Arduino IDE's USBasp line.
        {"", "-cusbasp -Pusb -patmega328p -Uflash:w:sketch.hex:i", 0,
         "vornix-avrdude: device signature = 0x1e950f (ATmega328P)", "3000 bytes of flash verified",
         "-U flash:v:sketch.hex:i"},
        // The IDE's verbose line: -C is accepted and said to be left unread.
        {"", "-C/etc/avrdude.conf -v -patmega328p -cusbasp -Pusb -Uflash:w:sketch.hex:i", 0,
         "vornix-avrdude: -C /etc/avrdude.conf is not read: the chip database is this program's own",
         "3000 bytes of flash written", "-U flash:v:sketch.hex:i"},
        // PlatformIO's: -e erases the EEPROM too (no EESAVE).
        {"-U eeprom:w:main.eep:i", "-c usbasp -p m328p -e -U flash:w:firmware.hex:i", 0,
         "vornix-avrdude: device signature = 0x1e950f (ATmega328P)", "vornix-avrdude: erasing chip",
         "-U flash:v:firmware.hex:i -U eeprom:v:0xff,0xff:m"},
        // The classic Makefile's: three memories in one run, in order.
        {"", "-p m328p -c usbasp -U flash:w:main.hex -U eeprom:w:main.eep -U lfuse:w:0xE2:m", 0,
         "vornix-avrdude: device signature = 0x1e950f (ATmega328P)", "1 byte of lfuse verified",
         "-U flash:v:main.hex:i -U eeprom:v:main.eep:i -U lfuse:v:0xe2:m"},
        // -D: no erase, so the EEPROM written before stays.
        {"-U eeprom:w:main.eep:i", "-c usbasp -p m328p -D -U flash:w:main.hex:i", 0,
         "vornix-avrdude: device signature = 0x1e950f (ATmega328P)", "3000 bytes of flash written",
         "-U flash:v:main.hex:i -U eeprom:v:main.eep:i"},
        // The guard: a lock-out fuse fails before the flash is touched.
        {"", "-c usbasp -p m328p -U flash:w:main.hex:i -U hfuse:w:0x59:m", 1,
         "vornix-avrdude: device signature = 0x1e950f (ATmega328P)",
         "vornix-avrdude error: fuses not written, nothing was written: programming RSTDISBL",
         "-U hfuse:v:0xd9:m -U flash:v:0xff,0xff,0xff,0xff:m"},
        // ... also when the fuse comes in a later connection than the EEPROM.
        {"", "-c usbasp -p m328p -U eeprom:w:main.eep:i -U flash:w:main.hex:i -U hfuse:w:0x59:m", 1,
         "vornix-avrdude error: nothing written: programming RSTDISBL (high fuse bit 7) turns the RESET pin into an "
         "I/O pin and ends ISP programming (--force-fuses writes the fuses anyway)",
         "", "-U hfuse:v:0xd9:m -U eeprom:v:0xff,0xff:m"},
        // A wrong part is refused unless -F; -F writes.
        {"", "-c usbasp -p m8 -U flash:w:main.hex:i", 1, "vornix-avrdude: device signature = 0x1e950f (ATmega328P)",
         "-F goes on anyway", "-U flash:v:0xff,0xff:m"},
        {"", "-c usbasp -p m8 -F -U flash:w:main.hex:i", 0, "vornix-avrdude: device signature = 0x1e950f (ATmega328P)",
         "3000 bytes of flash verified", "-U flash:v:main.hex:i"},
        // Verify only: the first mismatch, as chip and file have it.
        {"-U flash:w:main.hex:i", "-c usbasp -p m328p -U flash:v:other.hex:i", 1,
         "vornix-avrdude: device signature = 0x1e950f (ATmega328P)", "verification mismatch in flash at 0x0000",
         "-U flash:v:main.hex:i"},
        // -n writes nothing; -B is said once, before the rest.
        {"", "-c usbasp -p m328p -n -B 10 -U flash:w:main.hex:i", 0,
         "vornix-avrdude: -B 10 us (100 kHz): ISP clock 93.75 kHz, the nearest the USBasp has at or below it",
         "flash not written (-n)", "-U flash:v:0xff,0xff:m"},
        // Refused by name before any chip is touched.
        {"", "-c arduino -p m328p -P /dev/ttyACM0 -b 115200 -D -Uflash:w:main.hex:i", 1,
         "vornix-avrdude error: programmer kind arduino is not supported yet (only usbasp) (see vornix-avrdude --help)",
         "", "-U flash:v:0xff,0xff:m"},
        {"", "-c usbasp -p m328p -U flash:w:missing.hex:i", 1, "vornix-avrdude error: missing.hex: no such file", "",
         "-U flash:v:0xff,0xff:m"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.args);
        FreshChip();
        if (*c.before)
        {
            ASSERT_EQ(Referee(c.before), 0) << log;
        }
        EXPECT_EQ(Ours(c.args), c.status) << err;
        EXPECT_EQ(FirstLine(err), c.firstLine) << err;
        EXPECT_NE(err.find(c.alsoSays), std::string::npos) << err;
        EXPECT_EQ(Referee(c.referee), 0) << log;
    }
}

// Reads to standard output and files in the formats avrdude writes, compared
// with what avrdude reads from the same chip.
TEST_F(AvrdudeSim, ReadsMatchAvrdudesOwn)
{
    FreshChip();
    ASSERT_EQ(Referee("-U flash:w:main.hex:i -U eeprom:w:main.eep:i -U lfuse:w:0xe2:m"), 0) << log;
    ASSERT_EQ(Ours("-c usbasp -p m328p -qq -U lfuse:r:-:h -U signature:r:-:h -U calibration:r:-:d"), 0) << err;
    EXPECT_EQ(err, "");
    ASSERT_EQ(Referee("-qq -U lfuse:r:-:h -U signature:r:-:h -U calibration:r:-:d"), 0) << log;
    EXPECT_EQ(out, log);
    ASSERT_EQ(Ours("-c usbasp -p m328p -U flash:r:ours.bin:r -U flash:r:ours.srec:s -U eeprom:r:ours.eep"), 0) << err;
    ASSERT_EQ(Referee("-U flash:r:theirs.bin:r -U eeprom:r:theirs.eep:r"), 0) << log;
    EXPECT_EQ(ReadFile(dir + "/ours.bin"), ReadFile(dir + "/theirs.bin"));
    EXPECT_EQ(ReadFile(dir + "/ours.eep"), ReadFile(dir + "/theirs.eep"));
    EXPECT_EQ(Referee("-U flash:v:ours.srec:s"), 0) << log;
}

// What the console refuses, this program refuses too, before the chip is
// touched: a flash file without data (writing it would only erase the chip)
// and a pipe in a file's place, which is not waited on.
TEST_F(AvrdudeSim, FilesWithoutDataAndPipesAreRefusedBeforeTheChip)
{
    FreshChip();
    ASSERT_EQ(Referee("-U flash:w:main.hex:i"), 0) << log;
    std::ofstream(dir + "/end-only.hex") << ":00000001FF\n";
    std::ofstream(dir + "/empty.bin");
    ASSERT_EQ(mkfifo((dir + "/pipe.bin").c_str(), 0600), 0);
    const struct
    {
        const char* update;
        const char* says;
    } cases[] = {
        {"flash:w:end-only.hex:i", "end-only.hex: the file holds no flash data"},
        {"flash:w:empty.bin:r", "empty.bin: the file holds no flash data"},
        {"flash:w:pipe.bin:r", "pipe.bin: not a regular file"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.update);
        EXPECT_EQ(Ours(std::string("-c usbasp -p m328p -U ") + c.update), 1) << err;
        EXPECT_NE(err.find(c.says), std::string::npos) << err;
        EXPECT_EQ(err.find("device signature"), std::string::npos) << "the chip was touched:\n" << err;
        EXPECT_EQ(Referee("-U flash:v:main.hex:i"), 0) << "the chip lost its program:\n" << log;
    }
}
