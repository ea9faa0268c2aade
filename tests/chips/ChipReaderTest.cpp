#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <wx/filename.h>

#include "chips/ChipDatabase.h"
#include "support/LogCapture.h"
#include "support/TestEnv.h"

namespace
{
using Records = std::vector<LogCapture::Record>;

std::string Doc(const std::string& body)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<CHIPLIST>\n" + body + "</CHIPLIST>\n";
}

std::string Chip(const std::string& fields)
{
    return "  <CHIP>" + fields + "</CHIP>\n";
}

void WriteFile(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

std::string Describe(const Records& log)
{
    std::string text;
    for (const LogCapture::Record& r : log)
        text += "[" + std::to_string(r.level) + "] " + r.text + "|";
    return text;
}

class ChipReaderTest : public testing::Test
{
protected:
    bool ReadPath(const std::string& path)
    {
        LogCapture capture;
        const bool ok = ReadChipDatabase(path, m_chips);
        m_log = capture.records;
        return ok;
    }

    bool Read(const std::string& xml)
    {
        const std::string path = testenv::MakeTempDir("chips") + "/chips.xml";
        WriteFile(path, xml);
        return ReadPath(path);
    }

    // The reader's own record is the last one: the XML loader may log its
    // reason before it.
    void ExpectLastRecord(wxLogLevel level, const char* text) const
    {
        ASSERT_FALSE(m_log.empty());
        EXPECT_EQ(m_log.back().level, level) << Describe(m_log);
        EXPECT_EQ(m_log.back().text, text);
    }

    CAVRChipArray m_chips;
    Records m_log;
};

// --- SIG: only the last six characters count, the text must be longer than 9.

struct SigCase
{
    const char* text;
    bool ok;
    size_t chips;
    uint32_t signature; // of the last chip read
    const char* error;  // nullptr: no record
};

class SigTest : public ChipReaderTest, public testing::WithParamInterface<SigCase>
{
};

TEST_P(SigTest, ReadsLastSixHexDigits)
{
    const SigCase& c = GetParam();
    const std::string xml = Doc(Chip("<NAME>A</NAME><SIG>0x00123456</SIG>") +
                                Chip(std::string("<NAME>B</NAME><SIG>") + c.text + "</SIG>"));
    EXPECT_EQ(Read(xml), c.ok) << c.text;
    ASSERT_EQ(m_chips.GetCount(), c.chips) << c.text;
    EXPECT_EQ(m_chips.Last().m_nSignature, c.signature) << c.text;
    if (c.error)
    {
        ASSERT_EQ(m_log.size(), 1u) << Describe(m_log);
        EXPECT_EQ(m_log[0].level, wxLOG_Error);
        EXPECT_EQ(m_log[0].text, c.error);
    }
    else
        EXPECT_TRUE(m_log.empty()) << Describe(m_log);
}

constexpr const char* kShortSig = "XML File: Invalid Device Signature";
constexpr const char* kBadId = "ReadChips() : Invalid Device ID";

INSTANTIATE_TEST_SUITE_P(
    Forms, SigTest,
    testing::Values(SigCase{"0x000F951E", true, 2, 0x0F951E, nullptr},
                    SigCase{"0x00abcdef", true, 2, 0xABCDEF, nullptr},
                    // The four characters before the digits are not looked at.
                    SigCase{"AB000F951E", true, 2, 0x0F951E, nullptr},
                    // Eight characters: too short, the chip is dropped.
                    SigCase{"0x0F951E", false, 1, 0x123456, kShortSig},
                    SigCase{"0x00F951E", false, 1, 0x123456, kShortSig},
                    SigCase{"", false, 1, 0x123456, kShortSig},
                    // Bad digits keep the previous signature and go on.
                    SigCase{"0x001E95G1", true, 2, 0x123456, kBadId},
                    SigCase{"0x000F951E  ", true, 2, 0x123456, kBadId},
                    // A sign would set bits above the three signature bytes.
                    SigCase{"0x00 -1E95", true, 2, 0x123456, kBadId}));

// --- FLASH, EEPROM, PAGE: the C library's atoi.

struct NumberCase
{
    const char* text;
    uint32_t value;
};

class NumberTest : public ChipReaderTest, public testing::WithParamInterface<NumberCase>
{
};

TEST_P(NumberTest, ReadLikeAtoi)
{
    const NumberCase& c = GetParam();
    const std::string t = c.text;
    // The first chip sets other values, so a kept value shows as a failure.
    ASSERT_TRUE(Read(Doc(Chip("<FLASH>1</FLASH><EEPROM>2</EEPROM><PAGE>3</PAGE>") +
                         Chip("<FLASH>" + t + "</FLASH><EEPROM>" + t + "</EEPROM><PAGE>" + t + "</PAGE>"))));
    ASSERT_EQ(m_chips.GetCount(), 2u);
    EXPECT_EQ(m_chips[1].m_nFlashSize, c.value) << c.text;
    EXPECT_EQ(m_chips[1].m_nEEPROMSize, c.value) << c.text;
    EXPECT_EQ(m_chips[1].m_nPageSize, c.value) << c.text;
    EXPECT_TRUE(m_log.empty()) << Describe(m_log);
}

INSTANTIATE_TEST_SUITE_P(Texts, NumberTest,
                         testing::Values(NumberCase{"8192", 8192}, NumberCase{"0x2000", 0},
                                         NumberCase{" 8192abc", 8192}, NumberCase{"+64", 64},
                                         NumberCase{"abc", 0}, NumberCase{"", 0}));

// --- LFUSE/HFUSE/EFUSE: presence is exactly "YES", layout a base-10 attribute.

struct FuseCase
{
    const char* element; // an LFUSE element
    bool present;
    int32_t layout;
};

class FuseTest : public ChipReaderTest, public testing::WithParamInterface<FuseCase>
{
};

TEST_P(FuseTest, PresenceAndLayout)
{
    const FuseCase& c = GetParam();
    ASSERT_TRUE(Read(Doc(Chip("<LFUSE layout=\"9\">YES</LFUSE>") + Chip(c.element))));
    ASSERT_EQ(m_chips.GetCount(), 2u);
    EXPECT_EQ(m_chips[1].m_bLowFuse, c.present) << c.element;
    EXPECT_EQ(m_chips[1].m_nLowFuseLayout, c.layout) << c.element;
    EXPECT_TRUE(m_log.empty()) << Describe(m_log);
}

INSTANTIATE_TEST_SUITE_P(
    Elements, FuseTest,
    testing::Values(FuseCase{"<LFUSE>YES</LFUSE>", true, 0},
                    FuseCase{"<LFUSE layout=\"3\">yes</LFUSE>", false, 3},
                    FuseCase{"<LFUSE layout=\"3\"> YES</LFUSE>", false, 3},
                    FuseCase{"<LFUSE layout=\" -2\">YES</LFUSE>", true, -2},
                    FuseCase{"<LFUSE layout=\"x\">YES</LFUSE>", true, 0},
                    FuseCase{"<LFUSE layout=\"3x\">YES</LFUSE>", true, 0},
                    FuseCase{"<LFUSE layout=\"4294967296\">YES</LFUSE>", true, 0},
                    FuseCase{"<LFUSE layout=\"5\"/>", false, 5}));

// --- Each element lands in its own field.

TEST_F(ChipReaderTest, EveryElementFillsItsField)
{
    ASSERT_TRUE(Read(Doc(Chip("<NAME>first</NAME><NOTE>ignored</NOTE><!-- a remark -->"
                              "<FLASH>16384</FLASH><EEPROM>512</EEPROM><PAGE>128</PAGE>"
                              "<SIG>0x0004941E</SIG>"
                              "<LFUSE layout=\"1\">YES</LFUSE><HFUSE layout=\"2\">NO</HFUSE>"
                              "<EFUSE layout=\"3\">YES</EFUSE><LOCK>YES</LOCK><CALIB>Yes</CALIB>"
                              "<PLACEMENT>Data/placement/x.bmp</PLACEMENT>"
                              "<NAME><![CDATA[A&B <1>]]></NAME>"))));
    ASSERT_EQ(m_chips.GetCount(), 1u);
    const CAVRChip& c = m_chips[0];
    EXPECT_EQ(c.m_strName, "A&B <1>"); // the later NAME wins, CDATA is text
    EXPECT_EQ(c.m_nFlashSize, 16384u);
    EXPECT_EQ(c.m_nEEPROMSize, 512u);
    EXPECT_EQ(c.m_nPageSize, 128u);
    EXPECT_EQ(c.m_nSignature, 0x04941Eu);
    EXPECT_TRUE(c.m_bLowFuse);
    EXPECT_FALSE(c.m_bHighFuse);
    EXPECT_TRUE(c.m_bExtFuse);
    EXPECT_TRUE(c.m_bLockByte);
    EXPECT_FALSE(c.m_bCalibration);
    EXPECT_EQ(c.m_nLowFuseLayout, 1);
    EXPECT_EQ(c.m_nHighFuseLayout, 2);
    EXPECT_EQ(c.m_nExtFuseLayout, 3);
    EXPECT_EQ(c.m_strPlacement, "Data/placement/x.bmp");
    EXPECT_TRUE(m_log.empty()) << Describe(m_log);
}

TEST_F(ChipReaderTest, LeftOutTagsKeepThePreviousChipsValues)
{
    ASSERT_TRUE(Read(Doc(Chip("<NAME>one</NAME><FLASH>8192</FLASH><EEPROM>512</EEPROM><PAGE>64</PAGE>"
                              "<SIG>0x0007931E</SIG><LFUSE layout=\"4\">YES</LFUSE><HFUSE>YES</HFUSE>"
                              "<EFUSE>YES</EFUSE><LOCK>YES</LOCK><CALIB>YES</CALIB>"
                              "<PLACEMENT>Data/placement/one.bmp</PLACEMENT>") +
                         Chip("<NAME>two</NAME><EEPROM>0</EEPROM><EFUSE>NO</EFUSE>") +
                         Chip("<NAME>three</NAME>"))));
    ASSERT_EQ(m_chips.GetCount(), 3u);
    for (size_t i = 1; i < 3; ++i)
    {
        const CAVRChip& c = m_chips[i];
        EXPECT_EQ(c.m_nFlashSize, 8192u);
        EXPECT_EQ(c.m_nEEPROMSize, 0u);
        EXPECT_EQ(c.m_nSignature, 0x07931Eu);
        EXPECT_TRUE(c.m_bLowFuse);
        EXPECT_EQ(c.m_nLowFuseLayout, 4);
        EXPECT_FALSE(c.m_bExtFuse);
        EXPECT_EQ(c.m_strPlacement, "Data/placement/one.bmp");
    }
    EXPECT_EQ(m_chips[0].m_nEEPROMSize, 512u);
    EXPECT_EQ(m_chips[2].m_strName, "three");
}

// --- Failures of the file as a whole.

struct FileCase
{
    const char* label;
    const char* xml; // nullptr: no file
    bool ok;
    size_t chips;
    wxLogLevel level;
    const char* report; // nullptr: nothing logged
};

class FileTest : public ChipReaderTest, public testing::WithParamInterface<FileCase>
{
};

TEST_P(FileTest, ReportsAndKeepsChipsBefore)
{
    const FileCase& c = GetParam();
    const bool ok = c.xml ? Read(c.xml) : ReadPath(testenv::MakeTempDir("chips") + "/chips.xml");
    EXPECT_EQ(ok, c.ok) << c.label;
    EXPECT_EQ(m_chips.GetCount(), c.chips) << c.label;
    if (c.report)
        ExpectLastRecord(c.level, c.report);
    else
        EXPECT_TRUE(m_log.empty()) << c.label << ": " << Describe(m_log);
}

constexpr const char* kCannotLoad = "Cannot Load chips.xml\n";
constexpr const char* kNoChipNode = "Cannot find node CHIP\n";

INSTANTIATE_TEST_SUITE_P(
    Files, FileTest,
    testing::Values(
        FileCase{"missing", nullptr, false, 0, wxLOG_Error, kCannotLoad},
        FileCase{"not well-formed", "<CHIPLIST><CHIP><NAME>A</NAME></CHIPLIST>", false, 0, wxLOG_Error,
                 kCannotLoad},
        FileCase{"wrong root", "<CHIPS><CHIP><NAME>A</NAME></CHIP></CHIPS>", false, 0, wxLOG_Error,
                 "Invalid chips.xml filen\n"},
        FileCase{"comment between chips",
                 "<CHIPLIST><CHIP><NAME>A</NAME></CHIP><!-- next --><CHIP><NAME>B</NAME></CHIP></CHIPLIST>",
                 false, 1, wxLOG_Info, kNoChipNode},
        FileCase{"lower-case element", "<CHIPLIST><CHIP/><chip/><CHIP/></CHIPLIST>", false, 1, wxLOG_Info,
                 kNoChipNode},
        FileCase{"text in the list", "<CHIPLIST>stray<CHIP/></CHIPLIST>", false, 0, wxLOG_Info, kNoChipNode},
        FileCase{"empty list", "<CHIPLIST>\n</CHIPLIST>", true, 0, wxLOG_Info, nullptr},
        FileCase{"empty chips", "<CHIPLIST>\n  <CHIP/>\n  <CHIP></CHIP>\n</CHIPLIST>", true, 2, wxLOG_Info,
                 nullptr}));

TEST_F(ChipReaderTest, CommentEndsReadingWithOnlyTheInformation)
{
    ASSERT_FALSE(Read(Doc(Chip("<NAME>A</NAME>") + "<!-- B follows -->" + Chip("<NAME>B</NAME>"))));
    ASSERT_EQ(m_log.size(), 1u) << Describe(m_log);
    EXPECT_EQ(m_log[0].level, wxLOG_Info);
    ASSERT_EQ(m_chips.GetCount(), 1u);
    EXPECT_EQ(m_chips[0].m_strName, "A");
}

// --- The reader keeps every chip; only the Chip menu is limited.

std::string ManyChips(size_t count)
{
    std::string body;
    for (size_t i = 0; i < count; ++i)
        body += Chip("<NAME>C" + std::to_string(i) + "</NAME>");
    return Doc(body);
}

TEST_F(ChipReaderTest, EveryChipOfTheFileIsRead)
{
    ASSERT_TRUE(Read(ManyChips(102)));
    ASSERT_EQ(m_chips.GetCount(), 102u);
    EXPECT_EQ(m_chips[101].m_strName, "C101");
    EXPECT_TRUE(m_log.empty()) << Describe(m_log);
}

// --- The database lives below the working directory.

TEST_F(ChipReaderTest, DefaultPathIsBelowTheWorkingDirectory)
{
    EXPECT_EQ(ChipDatabasePath(), wxString(".") + wxFileName::GetPathSeparator() + "Data" +
                                      wxFileName::GetPathSeparator() + "chips.xml");
    const std::string dir = testenv::MakeTempDir("cwd");
    ASSERT_TRUE(wxFileName::Mkdir(dir + "/Data"));
    WriteFile(dir + "/Data/chips.xml", Doc(Chip("<NAME>here</NAME>")));
    testenv::ScopedCwd cwd(dir);
    ASSERT_TRUE(ReadPath(ChipDatabasePath().ToStdString()));
    ASSERT_EQ(m_chips.GetCount(), 1u);
    EXPECT_EQ(m_chips[0].m_strName, "here");
}

// --- Texts shown for a chip.

CAVRChip SampleChip()
{
    CAVRChip chip;
    chip.m_strName = "ATmega328P";
    chip.m_nFlashSize = 32768;
    chip.m_nEEPROMSize = 1024;
    chip.m_nPageSize = 128;
    chip.m_nSignature = 0x0F951E;
    chip.m_bLowFuse = true;
    chip.m_bHighFuse = false;
    chip.m_bExtFuse = true;
    chip.m_bLockByte = true;
    chip.m_bCalibration = false;
    chip.m_nLowFuseLayout = 1;
    chip.m_nHighFuseLayout = 2;
    chip.m_nExtFuseLayout = -3;
    return chip;
}

TEST(ChipTexts, MenuHelpShowsEightUpperCaseSignatureDigits)
{
    CAVRChip chip = SampleChip();
    EXPECT_EQ(FormatChipHelp(chip),
              "Name: ATmega328P   Flash: 32768   EEPROM: 1024   Signature: 0x000F951E");
    chip.m_strName = "x";
    chip.m_nFlashSize = 262144;
    chip.m_nEEPROMSize = 0;
    chip.m_nSignature = 0xABCDEF;
    EXPECT_EQ(FormatChipHelp(chip), "Name: x   Flash: 262144   EEPROM: 0   Signature: 0x00ABCDEF");
}

TEST(ChipTexts, ChipInfoIsFifteenLines)
{
    const wxString stars(wxT('*'), 29);
    EXPECT_EQ(FormatChipInfo(SampleChip()), "Chip Info\n" + stars +
                                                "\n"
                                                "Name:ATmega328P\n"
                                                "Flash Size:32768 Bytes\n"
                                                "EEPROM Size:1024 Bytes\n"
                                                "Signature: 0x0F951E\n"
                                                "Page Size:128Bytes\n"
                                                "\n"
                                                "Low Fuse Byte Present:1(Layout:1)\n"
                                                "High Fuse Byte Present: 0(Layout:2)\n"
                                                "Extended Fuse Byte Present: 1(Layout:-3)\n"
                                                "Lock Byte Present: 1\n"
                                                "Calibration Byte Present: 0\n"
                                                "\n" +
                                                stars);
}
}

TEST(ValidChipIndex, StoredIndexMustNameAChip)
{
    EXPECT_EQ(ValidChipIndex(2, 3), 2u);
    EXPECT_EQ(ValidChipIndex(3, 3), 0u);
    EXPECT_EQ(ValidChipIndex(7, 3), 0u);
    EXPECT_EQ(ValidChipIndex(-1, 3), 0u);
    EXPECT_EQ(ValidChipIndex(0, 0), 0u);
}

// --- CLOCK: the chip's own clock system id, never taken over from the chip before.

TEST_F(ChipReaderTest, ClockIdIsPerChipWithOneWhenLeftOut)
{
    ASSERT_TRUE(Read(Doc(Chip("<NAME>a</NAME><SIG>0x0007931E</SIG><CLOCK>7</CLOCK>") +
                         Chip("<NAME>b</NAME>") + Chip("<NAME>c</NAME><CLOCK>0</CLOCK>") +
                         Chip("<NAME>d</NAME><CLOCK> 12</CLOCK>") + Chip("<NAME>e</NAME><CLOCK>x3</CLOCK>") +
                         Chip("<NAME>f</NAME><CLOCK>2</CLOCK><CLOCK>3</CLOCK>"))));
    ASSERT_EQ(m_chips.GetCount(), 6u);
    const int32_t expected[] = {7, 1, 0, 12, 0, 3};
    for (size_t i = 0; i < 6; ++i)
        EXPECT_EQ(m_chips[i].m_nClockSystem, expected[i]) << m_chips[i].m_strName;
    EXPECT_TRUE(m_log.empty()) << Describe(m_log);
}

// --- ISP: serial programming facts, per chip; anything left out or malformed
// is "not known", which the programming treats the safe way.
TEST_F(ChipReaderTest, IspFactsArePerChipAndUnknownWhenLeftOut)
{
    ASSERT_TRUE(Read(Doc(Chip("<NAME>a</NAME><ISP erase=\"9000\" eeprom=\"3600\" eeprompage=\"4\" poll=\"YES\"/>") +
                         Chip("<NAME>b</NAME>") +
                         Chip("<NAME>c</NAME><ISP erase=\"x9\" eeprom=\"-5\" eeprompage=\"8\" poll=\"yes\"/>") +
                         Chip("<NAME>d</NAME><ISP erase=\"55000\"/>"))));
    ASSERT_EQ(m_chips.GetCount(), 4u);
    struct Expected
    {
        uint32_t erase, eeprom, page;
        bool poll;
    };
    const Expected expected[] = {{9000, 3600, 4, true}, {0, 0, 0, false}, {0, 0, 8, false}, {55000, 0, 0, false}};
    for (size_t i = 0; i < 4; ++i)
    {
        const CAVRChip& c = m_chips[i];
        EXPECT_EQ(c.m_nEraseDelayUs, expected[i].erase) << i;
        EXPECT_EQ(c.m_nEEPROMWriteUs, expected[i].eeprom) << i;
        EXPECT_EQ(c.m_nEEPROMPageSize, expected[i].page) << i;
        EXPECT_EQ(c.m_bPollReady, expected[i].poll) << i;
    }
}
