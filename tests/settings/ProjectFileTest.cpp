// Project files: what is saved comes back, paths are kept relative to the
// project, a broken file says where, and the avrdude command line matches.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "settings/ProjectFile.h"
#include "support/Shell.h"
#include "support/TestEnv.h"
#include "support/TestFiles.h"

using testing::ElementsAre;
using testing::HasSubstr;

namespace
{
Project Sample(const std::string& dir)
{
    Project p;
    p.chip = "ATmega328P";
    p.flashFile = dir + "/build/fw.elf";
    p.eepromFile = dir + "/data.eep";
    p.fuses[0] = {0xE2, true};
    p.fuses[1] = {0xD9, false};
    p.fuses[3] = {0xFC, true};
    p.ispClock = 9; // 187.5 kHz
    p.verifyFlash = true;
    p.verifyEEPROM = false;
    p.fastFlash = false;
    p.productionStore = dir + "/line.db";
    return p;
}
}

// Saved in one folder, moved with its files to another: the files are found
// where they now are.
TEST(ProjectFile, RoundTripAndAMovedProjectFindsItsFiles)
{
    const std::string dir = testenv::MakeTempDir("project");
    std::filesystem::create_directories(dir + "/a/build");
    ASSERT_TRUE(SaveProject(dir + "/a/board.toml", Sample(dir + "/a")));
    const std::string text = testenv::ReadFile(dir + "/a/board.toml");
    EXPECT_THAT(text, HasSubstr("flash = 'build/fw.elf'"));
    EXPECT_THAT(text, HasSubstr("eeprom = 'data.eep'"));
    EXPECT_THAT(text, HasSubstr("[production]\nstore = 'line.db'"));

    std::filesystem::rename(dir + "/a", dir + "/moved");
    Project back;
    wxString reason;
    ASSERT_TRUE(LoadProject(dir + "/moved/board.toml", back, reason)) << reason;
    const Project expected = Sample(dir + "/moved");
    EXPECT_EQ(back.chip, expected.chip);
    EXPECT_EQ(back.flashFile, expected.flashFile);
    EXPECT_EQ(back.eepromFile, expected.eepromFile);
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ(back.fuses[i].value, expected.fuses[i].value) << i;
        EXPECT_EQ(back.fuses[i].write, expected.fuses[i].write) << i;
    }
    EXPECT_EQ(back.ispClock, expected.ispClock);
    EXPECT_EQ(back.verifyFlash, expected.verifyFlash);
    EXPECT_EQ(back.verifyEEPROM, expected.verifyEEPROM);
    EXPECT_EQ(back.fastFlash, expected.fastFlash);
    EXPECT_EQ(back.fastEEPROM, std::nullopt);
    EXPECT_EQ(back.productionStore, expected.productionStore);

    // A server's connection string is kept as it is.
    back.productionStore = "postgresql://line.example/production?sslmode=require";
    ASSERT_TRUE(SaveProject(dir + "/moved/board.toml", back));
    Project again;
    ASSERT_TRUE(LoadProject(dir + "/moved/board.toml", again, reason)) << reason;
    EXPECT_EQ(again.productionStore, back.productionStore);
}

TEST(ProjectFile, BrokenFilesSayWhatIsWrong)
{
    const std::string dir = testenv::MakeTempDir("project_bad");
    const struct
    {
        const char* text;
        const char* reason;
    } cases[] = {
        {"chip = \"ATmega8\"\nflash = \n", "(line 2)"},
        {"isp_clock = \"3 MHz\"\n", "unknown ISP clock \"3 MHz\""},
        {"[fuses.low]\nvalue = \"1E2\"\n", "the low value \"1E2\" is not a hexadecimal byte"},
        // Keys and types that were once passed over, leaving a fuse unwritten.
        {"[fuses.low]\nvalue = 0xE2\nwrite = true\n", "\"fuses.low.value\" must be a text in quotes (line 2)"},
        {"[fuses.low]\nvalue = \"E2\"\nwrite = 'true'\n", "\"fuses.low.write\" must be true or false (line 3)"},
        {"[fuses.LOW]\nvalue = \"E2\"\nwrite = true\n", "unknown key \"fuses.LOW\" (line 1)"},
        {"chip = 328\n", "\"chip\" must be a text in quotes (line 1)"},
        {"chip = \"ATmega8\"\nisp_clock = 187.5\n", "\"isp_clock\" must be a text in quotes (line 2)"},
        {"fuses = \"E2\"\n", "\"fuses\" must be a table (line 1)"},
        {"[verify]\nflash = 1\n", "\"verify.flash\" must be true or false (line 2)"},
        {"chips = \"ATmega8\"\n", "unknown key \"chips\" (line 1)"},
        {"\n[fuses.high]\nwrite = true\n", "\"fuses.high\" is to be written but has no value (line 2)"},
    };
    for (const auto& c : cases)
    {
        testenv::WriteFile(dir + "/p.toml", c.text);
        Project p;
        p.chip = "unchanged";
        wxString reason;
        EXPECT_FALSE(LoadProject(dir + "/p.toml", p, reason)) << c.text;
        EXPECT_THAT(std::string(reason.utf8_str()), HasSubstr(c.reason));
        EXPECT_EQ(p.chip, "unchanged");
    }
}

TEST(ProjectFile, AvrdudeArgumentsProgramTheSameThings)
{
    const std::string dir = testenv::MakeTempDir("project_avrdude");
    testenv::WriteFile(dir + "/fw.hex", ":00000001FF\n");
    Project p;
    p.flashFile = dir + "/fw.hex";
    p.fuses[0] = {0xE2, true};
    p.fuses[2] = {0xFD, false};
    p.ispClock = 9;
    EXPECT_THAT(AvrdudeArguments(p, "m328p"),
                ElementsAre("-c", "usbasp", "-p", "m328p", "-B", "5.33333", "-U", "flash:w:" + dir + "/fw.hex:i",
                            "-U", "lfuse:w:0xE2:m"));
}

// The words come back whole from a POSIX shell.
TEST(ProjectFile, ShellCommandLineQuotesWhatTheShellWouldSplit)
{
    EXPECT_EQ(ShellCommandLine("vornix-avrdude", {"-c", "usbasp", "-U", "flash:w:/a/fw.hex:i"}),
              "vornix-avrdude -c usbasp -U flash:w:/a/fw.hex:i");
    const std::vector<std::string> awkward = {"flash:w:my board.hex:i", "it's", "", "$HOME", "a\"b"};
    const std::string line = ShellCommandLine("printf '%s|'", awkward);
    EXPECT_EQ(line, "printf '%s|' 'flash:w:my board.hex:i' 'it'\\''s' '' '$HOME' 'a\"b'");
    std::string output;
    ASSERT_EQ(testenv::RunCapturingOutput(line, output), 0);
    EXPECT_EQ(output, "flash:w:my board.hex:i|it's||$HOME|a\"b|");
}

// Only a regular file is read: a pipe would wait for a writer forever, a
// device or a folder give nothing sensible.
TEST(ProjectFile, OnlyRegularFilesAreRead)
{
    const std::string dir = testenv::MakeTempDir("project_kinds");
    ASSERT_EQ(mkfifo((dir + "/pipe.toml").c_str(), 0644), 0);
    for (const std::string& path : {dir + "/pipe.toml", dir, std::string("/dev/zero")})
    {
        Project p;
        wxString reason;
        EXPECT_FALSE(LoadProject(path, p, reason)) << path;
        EXPECT_EQ(reason, "not a regular file (a folder, device, pipe or socket)") << path;
    }
    Project p;
    wxString reason;
    EXPECT_FALSE(LoadProject(dir + "/missing.toml", p, reason));
    EXPECT_THAT(std::string(reason.utf8_str()), HasSubstr("No such file"));
}
