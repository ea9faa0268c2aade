// The bits our fuse layouts call unused, against two sources that do not
// come from avr-libc's headers (from which the layouts are made): the fuse
// write masks of avrdude.conf, and the fields of the vendor's facts. A bit
// either source gives the chip and we call UNIMPLEMENTED is a gap that the
// lock-out guard and the fuse verification would not see.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>

#include <wx/filefn.h>

#include "Fuse/ChipFuseLayouts.h"
#include "Fuse/FuseUnits.h"
#include "chips/ChipDatabase.h"
#include "support/MiniJson.h"
#include "support/TestEnv.h"
#include "support/TestFiles.h"

namespace
{
const char* const kAvrdudeConf = "/etc/avrdude.conf";

// One part of avrdude.conf: its name, parent id and the write pattern of
// each fuse memory it defines itself.
struct AvrdudePart
{
    std::string id;
    std::string desc;
    std::string parent;
    std::map<std::string, std::string> writes; // "lfuse" -> "1010.1100--...--iiii.iiii"
    std::string bootSectionSize;               // bytes of the smallest boot section; empty: not set here
};

std::string Quoted(const std::string& line)
{
    const size_t a = line.find('"');
    const size_t b = line.find('"', a + 1);
    return a == std::string::npos || b == std::string::npos ? std::string() : line.substr(a + 1, b - a - 1);
}

std::string Trim(const std::string& s)
{
    const size_t a = s.find_first_not_of(" \t");
    const size_t b = s.find_last_not_of(" \t\r");
    return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

std::map<std::string, AvrdudePart> ReadAvrdudeParts(const std::string& path)
{
    std::map<std::string, AvrdudePart> parts; // by id
    std::ifstream in(path);
    std::optional<AvrdudePart> part;
    std::string memory;
    for (std::string raw; std::getline(in, raw);)
    {
        const std::string line = Trim(raw.substr(0, raw.find('#')));
        if (line.rfind("part", 0) == 0 && (line.size() == 4 || line[4] == ' '))
        {
            part = AvrdudePart();
            if (line.find("parent") != std::string::npos)
                part->parent = Quoted(line);
            continue;
        }
        if (!part)
            continue;
        if (line.rfind("memory", 0) == 0)
            memory = Quoted(line);
        else if (line == ";")
        {
            if (!memory.empty())
                memory.clear();
            else
            {
                parts[part->id] = *part;
                part.reset();
            }
        }
        else if (memory.empty() && line.rfind("id ", 0) == 0)
            part->id = Quoted(line);
        else if (memory.empty() && line.rfind("desc ", 0) == 0)
            part->desc = Quoted(line);
        else if (memory.empty() && line.rfind("boot_section_size ", 0) == 0)
            part->bootSectionSize = Trim(line.substr(line.find('=') + 1, line.find(';') - line.find('=') - 1));
        else if (!memory.empty() && line.rfind("write ", 0) == 0)
            part->writes[memory] = Quoted(line);
    }
    return parts;
}

// The bits a write pattern writes in its data byte (its last eight bit
// places, 'i' being written), when it narrows them; none for a pattern
// that writes the whole byte.
std::optional<uint8_t> NarrowedMask(const std::string& pattern)
{
    std::string bits;
    for (char c : pattern)
        if (c != '.' && c != '-')
            bits += c;
    if (bits.size() < 8)
        return std::nullopt;
    bits = bits.substr(bits.size() - 8);
    uint8_t mask = 0;
    for (int p = 0; p < 8; ++p)
        if (bits[7 - p] == 'i')
            mask |= 1 << p;
    if (mask == 0xFF)
        return std::nullopt;
    return mask;
}

// A fuse memory's pattern, through the parents of the part.
std::string WritePattern(const std::map<std::string, AvrdudePart>& parts, const AvrdudePart& part,
                         const std::string& memory)
{
    for (const AvrdudePart* p = &part; p;)
    {
        const auto it = p->writes.find(memory);
        if (it != p->writes.end())
            return it->second;
        const auto parent = parts.find(p->parent);
        p = p->parent.empty() || parent == parts.end() ? nullptr : &parent->second;
    }
    return std::string();
}

// Where avrdude.conf and the device header disagree and the header is kept:
// avrdude writes bits 0..2 of the ATmega162's extended fuse only, while the
// header (and our layout) has BODLEVEL0..2 at bits 1..3 and M161C at bit 4.
bool KnownDisagreement(const std::string& chip, FuseByte byte, int position)
{
    return chip == "ATmega162" && byte == FuseByte::Ext && position == 0;
}

int ByteIndex(const std::string& fuse)
{
    return fuse == "low" ? 0 : fuse == "high" ? 1 : fuse == "ext" || fuse == "extended" ? 2 : -1;
}

TEST(FuseBitSources, EveryBitAvrdudeOrTheVendorGivesAChipIsInItsLayout)
{
    if (!wxFileExists(kAvrdudeConf))
        GTEST_SKIP() << kAvrdudeConf << " is missing (package avrdude)";
    const auto parts = ReadAvrdudeParts(kAvrdudeConf);
    std::map<std::string, const AvrdudePart*> byDesc;
    for (const auto& [id, part] : parts)
        byDesc[part.desc] = &part;
    const testjson::Value facts =
        testjson::Parse(testenv::ReadFile(testenv::TestDir() + "/fixtures/fuses/avr-fuse-facts.json"));

    CAVRChipArray chips;
    ASSERT_TRUE(ReadChipDatabase(testenv::DataDir() + "/Data/chips.xml", chips));
    const wxString layoutFile = testenv::DataDir() + "/Data/fuselayout.xml";
    int narrowed = 0;
    std::string notInAvrdude;
    for (size_t i = 0; i < chips.GetCount(); ++i)
    {
        const CAVRChip& chip = chips[i];
        const std::string name = chip.m_strName.ToStdString();
        const ChipFuseLayouts layouts(chip, layoutFile);
        uint8_t given[kFuseByteCount] = {0, 0, 0};
        std::string from[kFuseByteCount];

        const auto part = byDesc.find(name);
        if (part == byDesc.end())
            notInAvrdude += name + " ";
        if (part != byDesc.end())
        {
            const char* memories[kFuseByteCount] = {"lfuse", "hfuse", "efuse"};
            for (int b = 0; b < kFuseByteCount; ++b)
                if (const auto mask = NarrowedMask(WritePattern(parts, *part->second, memories[b])))
                {
                    given[b] |= *mask;
                    from[b] += "avrdude ";
                    ++narrowed;
                }
        }
        if (const testjson::Value* fact = facts.Find(name))
            for (const char* field : {"sut_cksel", "ckdiv8", "ckopt"})
                if (const testjson::Value* f = fact->Find(field))
                {
                    const int b = ByteIndex((*f)["fuse"].text);
                    ASSERT_GE(b, 0) << name << " " << field;
                    given[b] |= static_cast<uint8_t>(std::stoi((*f)["mask"].text, nullptr, 16));
                    from[b] += std::string(field) + " ";
                }

        for (FuseByte byte : kFuseBytes)
        {
            const int b = static_cast<int>(byte);
            if (!given[b])
                continue;
            const CFuseLayout* layout = layouts.Layout(byte);
            ASSERT_TRUE(layout) << name << " " << FuseByteWord(byte) << " fuse: " << from[b] << "give it bits";
            const uint8_t unused = given[b] & ~layout->ImplementedMask();
            for (int p = 0; p < 8; ++p)
                EXPECT_FALSE((unused >> p & 1) && !KnownDisagreement(name, byte, p)) << name << " " << FuseByteWord(byte) << " fuse bit " << p
                                              << ": given by " << from[b] << "- our layout calls it unused";
        }
    }
    EXPECT_GT(narrowed, 50) << "avrdude.conf narrows few fuse writes: is it read right?";
    // Parts newer than the installed avrdude are only checked against the facts.
    EXPECT_LE(std::count(notInAvrdude.begin(), notInAvrdude.end(), ' '), 4) << "not in avrdude.conf: " << notInAvrdude;
}

// The reader of avrdude.conf on a small sample: parents, narrowed patterns.
TEST(FuseBitSources, AvrdudeConfReaderFollowsParents)
{
    const std::string file = testenv::MakeTempDir("avrdude") + "/avrdude.conf";
    testenv::WriteFile(file, "part # a comment\n"
                             "    desc = \"ATbase\";\n    id = \"base\";\n"
                             "    memory \"efuse\"\n        size = 1;\n"
                             "        write = \"1010.1100--1010.0100--xxxx.xxxx--xxxx.iiii\";\n    ;\n"
                             "    memory \"lfuse\"\n"
                             "        write = \"1010.1100--1010.0000--xxxx.xxxx--iiii.iiii\";\n    ;\n;\n"
                             "part parent \"base\"\n    desc = \"ATchild\";\n    id = \"child\";\n;\n");
    const auto parts = ReadAvrdudeParts(file);
    ASSERT_EQ(parts.size(), 2u);
    const AvrdudePart& child = parts.at("child");
    EXPECT_EQ(child.desc, "ATchild");
    EXPECT_EQ(NarrowedMask(WritePattern(parts, child, "efuse")), std::optional<uint8_t>(0x0F));
    EXPECT_EQ(NarrowedMask(WritePattern(parts, child, "lfuse")), std::nullopt) << "the whole byte";
    EXPECT_EQ(WritePattern(parts, child, "hfuse"), "");
}
}

namespace
{
// The smallest boot section of a part, through its parents.
std::string BootSectionSize(const std::map<std::string, AvrdudePart>& parts, const AvrdudePart& part)
{
    for (const AvrdudePart* p = &part; p;)
    {
        if (!p->bootSectionSize.empty())
            return p->bootSectionSize;
        const auto parent = parts.find(p->parent);
        p = p->parent.empty() || parent == parts.end() ? nullptr : &parent->second;
    }
    return std::string();
}

// avrdude's smallest boot section is our BOOTSZ = 11 size, for every chip
// avrdude gives one.
TEST(FuseBitSources, BootSizesAgreeWithAvrdude)
{
    if (!wxFileExists(kAvrdudeConf))
        GTEST_SKIP() << kAvrdudeConf << " is missing (package avrdude)";
    const auto parts = ReadAvrdudeParts(kAvrdudeConf);
    std::map<std::string, const AvrdudePart*> byDesc;
    for (const auto& [id, part] : parts)
        byDesc[part.desc] = &part;
    CAVRChipArray chips;
    ASSERT_TRUE(ReadChipDatabase(testenv::DataDir() + "/Data/chips.xml", chips));
    int compared = 0;
    for (size_t i = 0; i < chips.GetCount(); ++i)
    {
        const std::string name = chips[i].m_strName.ToStdString();
        const ChipFuseUnits units(name, testenv::DataDir() + "/Data/fuseunits.xml");
        const auto it = byDesc.find(name);
        if (it == byDesc.end())
            continue;
        const std::string avrdude = BootSectionSize(parts, *it->second);
        const auto smallest = units.Boot("11");
        if (avrdude.empty() || avrdude == "0")
        {
            EXPECT_FALSE(smallest) << name << ": avrdude gives no boot section";
            continue;
        }
        ASSERT_TRUE(smallest) << name << ": avrdude gives a boot section of " << avrdude << " bytes";
        EXPECT_EQ(std::to_string(smallest->words * 2), avrdude) << name;
        ++compared;
    }
    EXPECT_GT(compared, 50) << "avrdude.conf was read";
}
}
