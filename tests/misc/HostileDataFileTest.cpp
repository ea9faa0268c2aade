// Data files made to hurt: deep nesting, huge attributes and texts, pipes and
// oversized files in a data file's place. Each is refused with one message
// naming the file and the limit, and every reader then behaves as for an
// unreadable file; files at the limits still load.
#include <filesystem>
#include <functional>
#include <string>

#include <sys/stat.h>

#include <gtest/gtest.h>
#include <wx/xml/xml.h>

#include "Fuse/ChipFuseLayouts.h"
#include "Fuse/ClockSafety.h"
#include "Fuse/ClockSystem.h"
#include "Fuse/FuseLayout.h"
#include "Fuse/FuseUnits.h"
#include "chips/AVRChip.h"
#include "chips/ChipDatabase.h"
#include "misc/BoundedRead.h"
#include "misc/DataFiles.h"
#include "misc/XmlDataFile.h"
#include "misc/sha2.h"
#include "support/LogCapture.h"
#include "support/TestEnv.h"
#include "support/TestFiles.h"

namespace fs = std::filesystem;

namespace
{
std::string Repeat(const std::string& text, size_t count)
{
    std::string out;
    out.reserve(text.size() * count);
    for (size_t i = 0; i < count; ++i)
        out += text;
    return out;
}

std::string Nested(size_t levels)
{
    return Repeat("<a>", levels) + Repeat("</a>", levels);
}

std::string Doc(const std::string& body)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<FUSELAYOUTS>" + body + "</FUSELAYOUTS>\n";
}

// What a row puts where the data file should be.
enum class Kind
{
    Text,
    Fifo,
    Folder,
    Sparse, // a file of `size` zero bytes, written as a hole
};

struct FileCase
{
    const char* name;
    Kind kind;
    std::string text;
    size_t size;
    XmlDataStatus status;
    const char* message; // part of the message; "" when loaded
};

std::string MakeFile(const FileCase& c)
{
    const std::string path = testenv::MakeTempDir("hostile") + "/data.xml";
    switch (c.kind)
    {
    case Kind::Text:
        testenv::WriteFile(path, c.text);
        break;
    case Kind::Fifo:
        EXPECT_EQ(mkfifo(path.c_str(), 0600), 0);
        break;
    case Kind::Folder:
        fs::create_directory(path);
        break;
    case Kind::Sparse:
        testenv::WriteFile(path, "");
        fs::resize_file(path, c.size);
        break;
    }
    return path;
}

TEST(HostileDataFiles, LimitsAreCheckedBeforeTheDocumentIsBuilt)
{
    const std::string nonAscii = "\xC3\xA9"; // é: two bytes
    const std::string atItem(kMaxXmlItemBytes, 'x');
    const FileCase cases[] = {
        {"200,000 levels: 1.4 MB", Kind::Text, Doc(Nested(200000)), 0, XmlDataStatus::OverLimit,
         "larger than 1024 KiB"},
        {"100,000 levels", Kind::Text, Doc(Nested(100000)), 0, XmlDataStatus::OverLimit,
         "line 2: elements are nested deeper than 64 levels."},
        {"one level too deep", Kind::Text, Doc(Nested(kMaxXmlDepth)), 0, XmlDataStatus::OverLimit,
         "nested deeper than 64 levels"},
        {"deepest allowed (root and 63 more)", Kind::Text, Doc(Nested(kMaxXmlDepth - 1)), 0,
         XmlDataStatus::Loaded, ""},
        {"a 400,000-character non-ASCII attribute", Kind::Text,
         Doc("<LOWFUSE><LAYOUT id=\"1\"><BIT position=\"0\" details=\"" + Repeat(nonAscii, 400000) +
             "\"/></LAYOUT></LOWFUSE>"),
         0, XmlDataStatus::OverLimit, "a tag, attribute, text or comment is longer than 4096 bytes."},
        {"an attribute of the longest length", Kind::Text, Doc("<B d=\"" + atItem.substr(9) + "\"/>"), 0,
         XmlDataStatus::Loaded, ""},
        {"an attribute grown by references", Kind::Text,
         "<!DOCTYPE FUSELAYOUTS [<!ENTITY e \"" + std::string(100, 'x') + "\">]>\n<FUSELAYOUTS><B d=\"" +
             Repeat("&e;", 50) + "\"/></FUSELAYOUTS>",
         0, XmlDataStatus::OverLimit, "longer than 4096 bytes"},
        {"a long text", Kind::Text, Doc("<N>" + std::string(kMaxXmlItemBytes + 1, 'x') + "</N>"), 0,
         XmlDataStatus::OverLimit, "longer than 4096 bytes"},
        {"a long comment", Kind::Text, Doc("<!--" + std::string(kMaxXmlItemBytes + 1, 'x') + "-->"), 0,
         XmlDataStatus::OverLimit, "longer than 4096 bytes"},
        {"a text of many lines", Kind::Text, Doc("<N>x" + Repeat("\ny", kMaxXmlParts) + "</N>"), 0,
         XmlDataStatus::OverLimit, "a tag has more than 64 attributes or a text more than 64 lines or references."},
        {"blank lines between elements are no text", Kind::Text,
         Doc("<N>x</N>" + std::string(3000, '\n') + "<N>y</N>"), 0, XmlDataStatus::Loaded, ""},
        {"a tag of many attributes", Kind::Text,
         [] {
             std::string attributes;
             for (int i = 0; i <= kMaxXmlParts; ++i)
                 attributes += " a" + std::to_string(i) + "=\"\"";
             return Doc("<B" + attributes + "/>");
         }(),
         0, XmlDataStatus::OverLimit, "more than 64 attributes"},
        {"a FIFO", Kind::Fifo, "", 0, XmlDataStatus::OverLimit, "data.xml is not a regular file."},
        {"a folder", Kind::Folder, "", 0, XmlDataStatus::OverLimit, "data.xml is not a regular file."},
        {"one byte over the size", Kind::Sparse, "", kMaxXmlFileBytes + 1, XmlDataStatus::OverLimit,
         "data.xml is larger than 1024 KiB, the most a data file may hold."},
        {"not well-formed", Kind::Text, Doc("<LOWFUSE>"), 0, XmlDataStatus::NotWellFormed,
         "is not well-formed XML: mismatched tag at line 2."},
        {"an 8-bit encoding", Kind::Text,
         "<?xml version=\"1.0\" encoding=\"windows-1250\"?><FUSELAYOUTS d=\"\xE8\"/>", 0, XmlDataStatus::Loaded,
         ""},
    };
    for (const FileCase& c : cases)
    {
        const std::string path = MakeFile(c);
        wxXmlDocument doc;
        const XmlDataResult result = LoadXmlDataFile(path, doc);
        EXPECT_EQ(result.status, c.status) << c.name << ": " << result.message;
        EXPECT_NE(result.message.utf8_string().find(c.message), std::string::npos)
            << c.name << ": " << result.message;
        if (c.status != XmlDataStatus::Loaded)
        {
            EXPECT_NE(result.message.utf8_string().find(path), std::string::npos) << c.name;
            EXPECT_FALSE(doc.IsOk()) << c.name;
        }
        else
            EXPECT_EQ(doc.GetRoot()->GetName(), "FUSELAYOUTS") << c.name;
    }

    wxXmlDocument doc;
    const XmlDataResult missing = LoadXmlDataFile(testenv::Home() + "/absent.xml", doc);
    EXPECT_EQ(missing.status, XmlDataStatus::CannotOpen);
    EXPECT_NE(missing.message.Find("absent.xml"), wxNOT_FOUND);
}

// Each reader takes a file over a limit as an unreadable one: the limit's
// message, then the reader's own failure.
TEST(HostileDataFiles, EveryReaderFailsAsForAnUnreadableFile)
{
    using Reader = std::function<bool(const std::string&)>;
    const struct
    {
        const char* file;
        std::string root;
        Reader read;
        const char* failure;
    } readers[] = {
        {"chips.xml", "CHIPLIST",
         [](const std::string& path) {
             CAVRChipArray chips;
             return ReadChipDatabase(path, chips);
         },
         "Cannot Load chips.xml\n"},
        {"fuselayout.xml", "FUSELAYOUTS",
         [](const std::string& path) { return CFuseLayout(0x62).LoadLayout(1, FUSE_SECTION_LOW, path); },
         "Cannot Load fuselayout.xml\n"},
        {"clocksystems.xml", "clock", [](const std::string& path) { return CClockSystem().Load(1, path); },
         "Cannot Load clocksystems.xml\n"},
        {"fuseunits.xml", "FUSEUNITS",
         [](const std::string& path) {
             const ChipFuseUnits units("ATmega328P", path);
             return units.HasBrownOutTable() || units.HasBootTable();
         },
         "Cannot Load fuseunits.xml\n"},
    };
    for (const auto& r : readers)
    {
        const std::string dir = testenv::MakeTempDir("readers");
        const std::string deep = dir + "/deep-" + r.file;
        testenv::WriteFile(deep, "<" + r.root + ">" + Nested(100000) + "</" + r.root + ">");
        const std::string fifo = dir + "/fifo-" + r.file;
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        for (const std::string& path : {deep, fifo})
        {
            LogCapture log;
            EXPECT_FALSE(r.read(path)) << path;
            ASSERT_EQ(log.records.size(), 2u) << path;
            EXPECT_EQ(log.records[0].level, wxLOG_Error);
            EXPECT_EQ(log.records[0].text.find(path), 0u) << log.records[0].text;
            EXPECT_EQ(log.records[1].text, r.failure);
        }
    }
}

// The guard's own readers of the two files take what the bounded reader
// parsed: a file nested deeper than the document class survives (140,000
// levels, under 1 MiB) is refused with the limit named, and the fuse write
// check asks instead of judging by nothing.
TEST(HostileDataFiles, TheFuseGuardsReadersRefuseADeepFile)
{
    const size_t levels = 140000;
    const std::string dir = testenv::MakeTempDir("guard-readers");
    const std::string layouts = dir + "/fuselayout.xml";
    const std::string clocks = dir + "/clocksystems.xml";
    testenv::WriteFile(layouts, "<FUSELAYOUTS>" + Nested(levels) + "</FUSELAYOUTS>");
    testenv::WriteFile(clocks, "<clock>" + Nested(levels) + "</clock>");
    ASSERT_LT(fs::file_size(layouts), kMaxXmlFileBytes);

    CAVRChipArray chips;
    ASSERT_TRUE(ReadChipDatabase(testenv::DataDir() + "/Data/chips.xml", chips));
    const CAVRChip* chip = nullptr;
    for (size_t i = 0; i < chips.GetCount(); ++i)
        if (chips[i].m_strName == "ATmega328P")
            chip = &chips[i];
    ASSERT_TRUE(chip);

    LogCapture log;
    const ChipFuseLayouts fuses(*chip, layouts);
    EXPECT_NE(fuses.Problem().Find("elements are nested deeper than 64 levels"), wxNOT_FOUND) << fuses.Problem();
    EXPECT_EQ(fuses.Layout(FuseByte::Low), nullptr);
    const ChipClock clock(*chip, clocks);
    EXPECT_FALSE(clock.HasSystem());
    EXPECT_NE(clock.Problem().Find("elements are nested deeper than 64 levels"), wxNOT_FOUND) << clock.Problem();

    FuseBytes current, next;
    current[FuseByte::Low] = 0x62;
    next[FuseByte::Low] = 0xE2;
    const auto warnings = ChipFuseSafetyCheck(*chip, clocks).Check(FuseChange{fuses, current, next});
    std::string reasons;
    for (const FuseWarning& w : warnings)
        reasons += w.reason.utf8_string() + "\n";
    EXPECT_NE(reasons.find(layouts + ", line 1: elements are nested deeper than 64 levels: the fuse bits cannot be "
                                     "checked\n"),
              std::string::npos)
        << reasons;
    EXPECT_NE(reasons.find(clocks + ", line 1: elements are nested deeper than 64 levels: the clock bits cannot be "
                                    "checked\n"),
              std::string::npos)
        << reasons;
}

// The digest check hashes a file as it reads it, in pieces of 16 KiB, and
// never holds it whole.
TEST(HostileDataFiles, CheckedFilesAreReadInChunks)
{
    const std::string path = testenv::MakeTempDir("chunks") + "/picture.dll";
    std::string content;
    for (size_t i = 0; i < 3 * kBoundedReadChunk + 100; ++i)
        content += static_cast<char>(i * 7);
    testenv::WriteFile(path, content);
    std::string joined;
    std::vector<size_t> sizes;
    const BoundedRead read = ReadBoundedFileInChunks(path, kMaxCheckedFileBytes, [&](const char* data, size_t n) {
        sizes.push_back(n);
        joined.append(data, n);
    });
    EXPECT_EQ(read.status, BoundedReadStatus::Read);
    EXPECT_TRUE(read.bytes.empty());
    EXPECT_EQ(joined, content);
    for (size_t n : sizes)
        EXPECT_LE(n, kBoundedReadChunk);
    EXPECT_GE(sizes.size(), 4u);

    wxString digest;
    ASSERT_TRUE(ComputeFileSHA256(path, digest));
    EXPECT_EQ(CheckDataFile(path, digest), DataFileStatus::Unaltered);
    EXPECT_EQ(CheckDataFile(path, digest.Upper()), DataFileStatus::Tampered);
}

// A pipe, a device or a huge file in a checked file's place is refused at
// once as altered instead of being waited on or read to the end.
TEST(HostileDataFiles, CheckedFilesAreNeverWaitedOn)
{
    const std::string dir = testenv::MakeTempDir("checked");
    const std::string fifo = dir + "/pcusart.dll";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string device = dir + "/zero.dll";
    fs::create_symlink("/dev/zero", device);
    const std::string huge = dir + "/huge.dll";
    testenv::WriteFile(huge, "");
    fs::resize_file(huge, kMaxCheckedFileBytes + 1);
    const std::string digest(64, '0');
    for (const std::string& path : {fifo, device, huge})
        EXPECT_EQ(CheckDataFile(path, digest), DataFileStatus::Tampered) << path;
}
}
