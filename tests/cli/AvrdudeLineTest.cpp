#include <gtest/gtest.h>

#include <sstream>

#include "AvrdudeLine.h"
#include "CliOptions.h"
#include "ConsoleFiles.h"
#include "hex/HexLoader.h"
#include "hex/MemoryFile.h"
#include "programmer/IspClock.h"
#include "support/Shell.h"
#include "support/TestEnv.h"
#include "support/TestFiles.h"

namespace
{
std::vector<std::string> Words(const std::string& line)
{
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string w; in >> w;)
        words.push_back(w);
    return words;
}

std::string Updates(const AvrdudeLine& line)
{
    std::string text;
    for (const AvrdudeUpdate& u : line.updates)
        text += (text.empty() ? "" : " ") + u.memoryName + ":" + u.op + ":" + u.file + ":" + u.format;
    return text;
}
}

// The lines IDEs and Makefiles pass, glued and spaced, read alike.
TEST(AvrdudeLine, UploadLinesPeopleHave)
{
    const struct
    {
        const char* args;
        const char* part;
        const char* updates;
        bool erase, noAutoErase, noVerify;
        int verbose, quiet;
        size_t configs;
    } cases[] = {
        {"-cusbasp -Pusb -patmega328p -Uflash:w:sketch.hex:i", "atmega328p", "flash:w:sketch.hex:i", false, false,
         false, 0, 0, 0},
        {"-C/etc/avrdude.conf -v -patmega328p -cusbasp -Pusb -Uflash:w:sketch.hex:i", "atmega328p",
         "flash:w:sketch.hex:i", false, false, false, 1, 0, 1},
        {"-c usbasp -p m328p -e -U flash:w:firmware.hex:i", "m328p", "flash:w:firmware.hex:i", true, false, false, 0,
         0, 0},
        {"-p m328p -c usbasp -U flash:w:main.hex -U eeprom:w:main.eep -U lfuse:w:0xE2:m", "m328p",
         "flash:w:main.hex:a eeprom:w:main.eep:a lfuse:w:0xE2:m", false, false, false, 0, 0, 0},
        // Grouped flags, counted ones, a bare file, a file with colons.
        {"-p m8 -c usbasp -qq -vvv -DVe -U fw.hex -U flash:r:C:\\out.bin:r -U eeprom:r:dump", "m8",
         "flash:w:fw.hex:a flash:r:C:\\out.bin:r eeprom:r:dump:r", true, true, true, 3, 2, 0},
    };
    for (const auto& c : cases)
    {
        AvrdudeLine line;
        std::string error;
        ASSERT_TRUE(ParseAvrdudeLine(Words(c.args), line, error)) << c.args << ": " << error;
        EXPECT_EQ(line.part, c.part) << c.args;
        EXPECT_EQ(line.programmer, "usbasp") << c.args;
        EXPECT_EQ(Updates(line), c.updates) << c.args;
        EXPECT_EQ(line.erase, c.erase) << c.args;
        EXPECT_EQ(line.noAutoErase, c.noAutoErase) << c.args;
        EXPECT_EQ(line.noVerify, c.noVerify) << c.args;
        EXPECT_EQ(line.verbose, c.verbose) << c.args;
        EXPECT_EQ(line.quiet, c.quiet) << c.args;
        EXPECT_EQ(line.configFiles.size(), c.configs) << c.args;
    }
    AvrdudeLine line;
    std::string error;
    ASSERT_TRUE(ParseAvrdudeLine(Words("-c usbasp -p m328p -P usb:SIM2 -b 19200 -B 10 -F -n --force-fuses"), line,
                                 error))
        << error;
    EXPECT_EQ(line.port, "usb:SIM2");
    EXPECT_EQ(line.baud, 19200);
    EXPECT_DOUBLE_EQ(*line.bitClockMicroseconds, 10.0);
    EXPECT_TRUE(line.force && line.noWrite && line.forceFuses);
}

// Every refusal names what is wrong; kinds still to come say so.
TEST(AvrdudeLine, RefusalsSayWhy)
{
    const struct
    {
        const char* args;
        const char* error;
    } cases[] = {
        {"-c arduino -p m328p -P /dev/ttyACM0 -b 115200 -D -Uflash:w:x.hex:i",
         "programmer kind arduino is not supported yet (only usbasp)"},
        {"-c serialupdi -p t1614", "programmer kind serialupdi is not supported yet (only usbasp)"},
        {"-c stk500v2 -p m328p", "unknown programmer stk500v2 (only usbasp)"},
        {"-c usbasp -p m328p -x section_config", "extended programmer parameters (-x) is not supported"},
        {"-c usbasp -p m328p -t", "terminal mode (-t) is not supported"},
        {"-c usbasp -p m328p -Z", "unknown option -Z"},
        {"-c usbasp -p m328p --chip m8", "unknown option --chip"},
        {"-c usbasp -p m328p stray", "unexpected argument \"stray\""},
        {"-c usbasp -U flash:w:x.hex", "no part given (-p PART, such as -p m328p)"},
        {"-p m328p", "no programmer given (-c usbasp)"},
        {"-c usbasp -p m328p -U", "option -U needs a value"},
        {"-c usbasp -p m328p -U flash:x:f.hex", "invalid operation 'x' in -U flash:x:f.hex (r read, w write, v verify)"},
        {"-c usbasp -p m328p -U flash:w", "invalid -U operation \"flash:w\" (MEMORY:r|w|v:FILE[:FORMAT])"},
        {"-c usbasp -p m328p -U boot:r:b.bin", "memory \"boot\" is not supported (flash, eeprom, lfuse, hfuse, efuse, "
                                               "lock, signature, calibration)"},
        {"-c usbasp -p t1614 -U fuse2:w:0x02:m", "memory \"fuse2\" is not supported (UPDI chips are not supported yet)"},
        {"-c usbasp -p m328p -U flash:w:f.txt:h", "format 'h' cannot be used to read a file in -U flash:w:f.txt:h "
                                                  "(i s r e m a)"},
        {"-c usbasp -p m328p -U flash:r:f.hex:a", "format 'a' cannot be used to write a file in -U flash:r:f.hex:a "
                                                  "(i s r h d o b)"},
        {"-c usbasp -p m328p -U signature:w:0x1e:m", "memory \"signature\" is read-only"},
        {"-c usbasp -p m328p -B fast", "invalid bit clock \"fast\" for -B (a period in microseconds, or a frequency "
                                       "such as 125kHz)"},
        {"-c usbasp -p m328p -b 0", "invalid baud rate \"0\" for -b"},
        {"-c usbasp -p m328p -P /dev/ttyUSB0", "port /dev/ttyUSB0 is no USB port (-P usb or -P usb:SERIAL)"},
    };
    for (const auto& c : cases)
    {
        AvrdudeLine line;
        std::string error;
        EXPECT_FALSE(ParseAvrdudeLine(Words(c.args), line, error)) << c.args;
        EXPECT_EQ(error, c.error) << c.args;
    }
}

// -B takes a period or a frequency; the clock chosen is never faster than asked.
TEST(AvrdudeLine, BitClockMapsToTheNearestClockAtOrBelow)
{
    const struct
    {
        const char* text;
        const char* clock; // "" : refused
    } cases[] = {
        {"0.5", "1.5 MHz"},  {"1", "750 kHz"},   {"1MHz", "750 kHz"}, {"2.67", "375 kHz"}, {"10", "93.75 kHz"},
        {"32", "16 kHz"},    {"125kHz", "93.75 kHz"}, {"5000", "500 Hz"},  {"1e9", "500 Hz"}, {"0", ""},
        {"-3", ""},          {"10 ms", ""},  {"10GHz", ""},
    };
    for (const auto& c : cases)
    {
        const std::optional<double> period = ParseBitClock(c.text);
        if (!*c.clock)
        {
            EXPECT_FALSE(period) << c.text;
            continue;
        }
        ASSERT_TRUE(period) << c.text;
        EXPECT_STREQ(IspClockName(IspClockForPeriod(*period)), c.clock) << c.text;
    }
}

TEST(ConsoleFiles, OutputFormatFollowsTheExtension)
{
    const struct
    {
        const char* name;
        std::optional<OutputFormat> format;
    } cases[] = {
        {"a.bin", OutputFormat::Raw},       {"a.BIN", OutputFormat::Raw},      {"a.srec", OutputFormat::SRecord},
        {"a.s19", OutputFormat::SRecord},   {"a.hex", OutputFormat::IntelHex}, {"a.ihx", OutputFormat::IntelHex},
        {"dir/a.eep", OutputFormat::IntelHex}, {"a.txt", std::nullopt},       {"a", std::nullopt},
        {"dir.hex/a", std::nullopt},        {"-", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(OutputFormatOfName(c.name), c.format) << c.name;
}

TEST(ConsoleFiles, NumberListsAsAvrdudeWritesThem)
{
    const uint8_t bytes[] = {0x00, 0x07, 0x08, 0xE2};
    EXPECT_EQ(FormatImage(OutputFormat::HexList, bytes, 4), "0x0,0x7,0x8,0xe2\n");
    EXPECT_EQ(FormatImage(OutputFormat::DecimalList, bytes, 4), "0,7,8,226\n");
    EXPECT_EQ(FormatImage(OutputFormat::OctalList, bytes, 4), "0,7,010,0342\n");
    EXPECT_EQ(FormatImage(OutputFormat::BinaryList, bytes, 4), "0b0,0b111,0b1000,0b11100010\n");
    EXPECT_EQ(FormatImage(OutputFormat::Raw, bytes, 4), std::string("\x00\x07\x08\xE2", 4));
}

// S-records we write read back through our loader and through srec_cat.
TEST(ConsoleFiles, SRecordsReadBack)
{
    const std::string dir = testenv::MakeTempDir("srec");
    for (const size_t size : {size_t(300), size_t(0x20000)})
    {
        std::vector<uint8_t> image(size, 0xFF);
        for (size_t i = 0; i < size; i += 7)
            image[i] = static_cast<uint8_t>(i * 13);
        image[size - 1] = 0x5A;
        const std::string text = FormatImage(OutputFormat::SRecord, image.data(), size);
        EXPECT_EQ(text.substr(0, 2), "S0");
        EXPECT_NE(text.find(size > 0x10000 ? "\nS2" : "\nS1"), std::string::npos);
        testenv::WriteFile(dir + "/out.srec", text);
        std::vector<uint8_t> back(size);
        wxString reason;
        ASSERT_EQ(LoadSRecordFile(dir + "/out.srec", back.data(), static_cast<uint32_t>(size), reason), HEX_LOAD_OK)
            << reason;
        EXPECT_TRUE(back == image) << size;
        if (!testenv::HaveTool("srec_cat"))
            continue;
        ASSERT_EQ(std::system(("srec_cat '" + dir + "/out.srec' -o '" + dir + "/peer.hex' -intel 2>&1").c_str()), 0);
        std::vector<uint8_t> peer(size, 0xFF);
        ASSERT_EQ(LoadHexFile(dir + "/peer.hex", peer.data(), static_cast<uint32_t>(size)), HEX_LOAD_OK);
        EXPECT_TRUE(peer == image) << size;
    }
}

// The manual page has an entry for every option --help lists.
TEST(AvrdudeLine, ManualPageListsEveryOptionOfHelp)
{
    const std::string page = testenv::ReadFile(testenv::TestDir() + "/../docs/man/vornix-avrdude.1.in");
    ASSERT_FALSE(page.empty());
    std::istringstream help(AvrdudeUsage());
    int options = 0;
    for (std::string text; std::getline(help, text);)
    {
        std::istringstream words(text);
        for (std::string word; words >> word && word[0] == '-';)
        {
            if (word.back() == ',')
                word.pop_back();
            std::string escaped;
            for (char c : word)
                escaped += c == '-' ? std::string("\\-") : std::string(1, c);
            // An entry's tag: ".B \-e", ".BI \-p ...", or the second of ".BR \-\-help \", \" \-?".
            const bool tagged = page.find("\n.B " + escaped) != std::string::npos ||
                                page.find("\n.BI " + escaped) != std::string::npos ||
                                page.find("\n.BR " + escaped) != std::string::npos ||
                                page.find("\" " + escaped + "\n") != std::string::npos;
            EXPECT_TRUE(tagged) << word << " of --help has no entry in the manual page";
            ++options;
        }
    }
    EXPECT_GE(options, 18);
}

// Both manual pages: every long option of the program's --help is there, and
// each .TP tag is one line (a second line would run into the text below it).
TEST(ManualPages, ListTheOptionsOfHelpWithOneLineTags)
{
    const struct
    {
        const char* page;
        std::string help;
    } pages[] = {{"vornix-avr-cli.1.in", CliUsage()}, {"vornix-avrdude.1.in", AvrdudeUsage()}};
    for (const auto& p : pages)
    {
        const std::string page = testenv::ReadFile(testenv::TestDir() + "/../docs/man/" + p.page);
        ASSERT_FALSE(page.empty()) << p.page;
        std::istringstream help(p.help);
        for (std::string word; help >> word;)
        {
            if (word.rfind("--", 0) != 0 || word.size() < 3)
                continue;
            word = word.substr(0, word.find_first_not_of("abcdefghijklmnopqrstuvwxyz-", 2));
            std::string escaped;
            for (char c : word)
                escaped += c == '-' ? std::string("\\-") : std::string(1, c);
            EXPECT_NE(page.find(escaped), std::string::npos) << p.page << " lacks " << word;
        }
        std::istringstream lines(page);
        std::vector<std::string> all;
        for (std::string line; std::getline(lines, line);)
            all.push_back(line);
        for (size_t i = 0; i + 2 < all.size(); ++i)
            if (all[i] == ".TP")
            {
                EXPECT_TRUE(all[i + 2].rfind(".IR ", 0) != 0 && all[i + 2].rfind(".RB ", 0) != 0 &&
                            all[i + 2].rfind(".I ", 0) != 0)
                    << p.page << ":" << i + 3 << ": the tag \"" << all[i + 1] << "\" goes on in \"" << all[i + 2]
                    << "\"";
            }
    }
}
