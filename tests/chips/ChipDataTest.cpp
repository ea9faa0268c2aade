// The shipped chip database: its global limits, and every chip against the
// device headers of avr-libc, found through avr-gcc for the chip's -mmcu name.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <set>
#include <string>

#include <wx/xml/xml.h>

#include "chips/ChipDatabase.h"
#include "frame/ChipMenuLimit.h"
#include "support/LogCapture.h"
#include "support/Shell.h"
#include "support/TestEnv.h"

namespace
{
std::string ChipsPath()
{
    return testenv::DataDir() + "/Data/chips.xml";
}

class ShippedChips : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_chips = new CAVRChipArray;
        LogCapture capture;
        s_readOk = ReadChipDatabase(ChipsPath(), *s_chips);
        s_logged = capture.records.size();
    }
    static void TearDownTestSuite()
    {
        delete s_chips;
        s_chips = nullptr;
    }

    static CAVRChipArray* s_chips;
    static bool s_readOk;
    static size_t s_logged;
};

CAVRChipArray* ShippedChips::s_chips = nullptr;
bool ShippedChips::s_readOk = false;
size_t ShippedChips::s_logged = 0;

TEST_F(ShippedChips, ReadWithoutAnyReport)
{
    EXPECT_TRUE(s_readOk);
    EXPECT_EQ(s_logged, 0u);
    EXPECT_GE(s_chips->GetCount(), 80u);
    EXPECT_LE(s_chips->GetCount(), kMaxChips);
}

// A tag left out would silently take the previous chip's value. ISP may be
// left out: its facts are then not known.
TEST_F(ShippedChips, EveryChipCarriesEveryTag)
{
    const std::set<wxString> tags = {"NAME",  "FLASH", "EEPROM", "PAGE", "SIG",      "LFUSE",
                                     "HFUSE", "EFUSE", "LOCK",   "CALIB", "PLACEMENT", "CLOCK"};
    const wxString optional = "ISP";
    wxXmlDocument doc;
    ASSERT_TRUE(doc.Load(ChipsPath(), "UTF-8", 0));
    int index = 0;
    for (const wxXmlNode* chip = doc.GetRoot()->GetChildren(); chip; chip = chip->GetNext(), ++index)
    {
        std::set<wxString> seen;
        for (const wxXmlNode* field = chip->GetChildren(); field; field = field->GetNext())
        {
            EXPECT_TRUE(tags.count(field->GetName()) || field->GetName() == optional)
                << "chip " << index << ": " << field->GetName();
            EXPECT_TRUE(seen.insert(field->GetName()).second) << "chip " << index << ": " << field->GetName();
            if (field->GetName().EndsWith("FUSE"))
            {
                EXPECT_TRUE(field->HasAttribute("layout")) << "chip " << index << ": " << field->GetName();
            }
        }
        seen.erase(optional);
        EXPECT_EQ(seen, tags) << "chip " << index;
    }
}

// Group of a chip name, in the order the menu lists them.
int Family(const wxString& name)
{
    if (name.StartsWith("ATmega"))
        return 0;
    if (name.StartsWith("ATtiny"))
        return 1;
    if (name.StartsWith("AT90"))
        return 2;
    return 3;
}

TEST_F(ShippedChips, RecordsFitTheProgram)
{
    std::set<wxString> names;
    int lastFamily = 0;
    for (size_t i = 0; i < s_chips->GetCount(); ++i)
    {
        const CAVRChip& c = (*s_chips)[i];
        const std::string name = c.m_strName.ToStdString();
        EXPECT_TRUE(names.insert(c.m_strName.Lower()).second) << name << ": name twice";
        const int family = Family(c.m_strName);
        EXPECT_LT(family, 3) << name << ": not an ATmega, ATtiny or AT90";
        EXPECT_GE(family, lastFamily) << name << ": out of family order";
        lastFamily = family;

        EXPECT_GT(c.m_nFlashSize, 0u) << name;
        EXPECT_LE(c.m_nFlashSize, 262144u) << name << ": larger than the flash image";
        EXPECT_LE(c.m_nEEPROMSize, 8192u) << name << ": larger than the EEPROM image";
        EXPECT_EQ(c.m_nEEPROMSize % 8, 0u) << name << ": EEPROM view rows are 8 bytes";
        ASSERT_GT(c.m_nPageSize, 0u) << name;
        EXPECT_EQ(c.m_nFlashSize % c.m_nPageSize, 0u) << name << ": page size does not divide flash";
        EXPECT_EQ(c.m_nSignature & 0xFF0000FFu, 0x1Eu) << name << ": not an Atmel signature";
        EXPECT_TRUE(c.m_bLockByte) << name;
        EXPECT_EQ(c.m_strPlacement, "Data/placement/" + c.m_strName.Lower() + ".bmp") << name;
    }
}

// --- avr-libc as referee.

using Macros = std::map<std::string, std::string>;

bool HaveAvrGcc()
{
    return std::system("avr-gcc --version >/dev/null 2>&1") == 0;
}

// The macros avr-libc's <avr/io.h> defines for one device.
std::optional<Macros> DeviceMacros(const std::string& mcu)
{
    const std::string command =
        "avr-gcc -mmcu=" + mcu + " -E -dM -include avr/io.h -x c /dev/null 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return std::nullopt;
    Macros macros;
    char line[1024];
    while (fgets(line, sizeof line, pipe))
    {
        char name[256];
        char value[512];
        if (std::sscanf(line, "#define %255s %511[^\n]", name, value) == 2)
            macros[name] = value;
    }
    if (pclose(pipe) != 0)
        return std::nullopt;
    return macros;
}

// Evaluates the integer expression of a macro, such as 0x7FFF, 0x01FFU,
// (128) or (1024 - 1), following macros it refers to.
class MacroValue
{
public:
    MacroValue(const Macros& macros, int depth = 0) : m_macros(macros), m_depth(depth) {}

    std::optional<long> Of(const std::string& name)
    {
        const auto it = m_macros.find(name);
        if (it == m_macros.end() || m_depth > 8)
            return std::nullopt;
        m_text = it->second.c_str();
        m_ok = true;
        const long value = Sum();
        Blanks();
        if (!m_ok || *m_text != '\0')
            return std::nullopt;
        return value;
    }

private:
    void Blanks()
    {
        while (*m_text == ' ' || *m_text == '\t')
            ++m_text;
    }
    long Sum()
    {
        long value = Product();
        for (Blanks(); *m_text == '+' || *m_text == '-'; Blanks())
            value = *m_text++ == '+' ? value + Product() : value - Product();
        return value;
    }
    long Product()
    {
        long value = Term();
        for (Blanks(); *m_text == '*'; Blanks())
        {
            ++m_text;
            value *= Term();
        }
        return value;
    }
    long Term()
    {
        Blanks();
        if (*m_text == '(')
        {
            ++m_text;
            const long value = Sum();
            Blanks();
            m_ok = m_ok && *m_text++ == ')';
            return value;
        }
        if (*m_text == '-')
        {
            ++m_text;
            return -Term();
        }
        if (std::isalpha(static_cast<unsigned char>(*m_text)) || *m_text == '_')
        {
            std::string name;
            while (std::isalnum(static_cast<unsigned char>(*m_text)) || *m_text == '_')
                name += *m_text++;
            const std::optional<long> value = MacroValue(m_macros, m_depth + 1).Of(name);
            m_ok = m_ok && value.has_value();
            return value.value_or(0);
        }
        char* end = nullptr;
        const long value = std::strtol(m_text, &end, 0);
        m_ok = m_ok && end != m_text;
        m_text = end;
        while (*m_text == 'U' || *m_text == 'L')
            ++m_text;
        return value;
    }

    const Macros& m_macros;
    int m_depth;
    const char* m_text = "";
    bool m_ok = true;
};

// Where avr-libc 2.0.0's device header disagrees with the datasheet (and with
// avrdude's part list), the datasheet wins. Each entry states what the header
// says, so the test fails once the header changes and the entry is stale.
struct Erratum
{
    const char* chip;
    const char* macro;
    std::optional<long> header; // nullopt: the header leaves the macro out
    long datasheet;
};

const Erratum kErrata[] = {
    {"ATmega164A", "SIGNATURE_2", 0x0A, 0x0F},  // header has the 164P's
    {"ATmega164P", "SIGNATURE_2", 0x0F, 0x0A},  // header has the 164A's
    {"ATmega169A", "SIGNATURE_2", 0x05, 0x11},  // header has the 169PA's
    {"ATmega329PA", "SIGNATURE_2", 0x03, 0x0B}, // header has the 329A's
    {"AT90USB82", "SIGNATURE_0", std::nullopt, 0x1E},
    {"AT90USB82", "SIGNATURE_1", std::nullopt, 0x93},
    {"AT90USB82", "SIGNATURE_2", std::nullopt, 0x82},
    // Cannot write its own flash, so no SPM_PAGESIZE; serial programming
    // still writes 32-byte pages.
    {"ATtiny26", "SPM_PAGESIZE", std::nullopt, 32},
};

// The value of `macro` for `chip`: the header's, or the datasheet's where
// the header is known to be wrong.
std::optional<long> DeviceValue(const std::string& chip, const Macros& macros, const char* macro)
{
    const std::optional<long> header = MacroValue(macros).Of(macro);
    for (const Erratum& e : kErrata)
    {
        if (chip == e.chip && std::string(macro) == e.macro)
        {
            EXPECT_EQ(header, e.header) << chip << ": avr-libc changed " << macro << ", review the erratum";
            return e.datasheet;
        }
    }
    return header;
}

std::string Hex(uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%06X", static_cast<unsigned>(value));
    return text;
}

bool IsMcuName(const std::string& name)
{
    if (name.empty())
        return false;
    for (char ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch)))
            return false;
    return true;
}

TEST_F(ShippedChips, AgreeWithAvrLibcDeviceHeaders)
{
    if (!HaveAvrGcc())
        GTEST_SKIP() << "avr-gcc is not installed; it finds avr-libc's device headers";

    for (size_t i = 0; i < s_chips->GetCount(); ++i)
    {
        const CAVRChip& c = (*s_chips)[i];
        const std::string name = c.m_strName.ToStdString();
        const std::string mcu = c.m_strName.Lower().ToStdString();
        if (!IsMcuName(mcu))
        {
            ADD_FAILURE() << name << ": not a device name";
            continue;
        }
        const std::optional<Macros> macros = DeviceMacros(mcu);
        if (!macros)
        {
            ADD_FAILURE() << name << ": avr-gcc does not know -mmcu=" << mcu;
            continue;
        }
        const auto sig0 = DeviceValue(name, *macros, "SIGNATURE_0");
        const auto sig1 = DeviceValue(name, *macros, "SIGNATURE_1");
        const auto sig2 = DeviceValue(name, *macros, "SIGNATURE_2");
        const auto flashEnd = DeviceValue(name, *macros, "FLASHEND");
        const auto page = DeviceValue(name, *macros, "SPM_PAGESIZE");
        if (!sig0 || !sig1 || !sig2 || !flashEnd || !page)
        {
            ADD_FAILURE() << name << ": avr-libc has no device header with signature, flash and page size";
            continue;
        }
        // E2END 0 or missing: no EEPROM.
        const long e2end = DeviceValue(name, *macros, "E2END").value_or(0);
        const uint32_t eeprom = e2end > 0 ? static_cast<uint32_t>(e2end + 1) : 0;
        // FUSE_MEMORY_SIZE counts the fuse bytes from the low one upwards.
        const long fuses = DeviceValue(name, *macros, "FUSE_MEMORY_SIZE").value_or(0);

        EXPECT_EQ(Hex(c.m_nSignature), Hex(static_cast<uint32_t>((*sig2 << 16) | (*sig1 << 8) | *sig0)))
            << name << ": SIG";
        EXPECT_EQ(c.m_nFlashSize, static_cast<uint32_t>(*flashEnd + 1)) << name << ": FLASH";
        EXPECT_EQ(c.m_nEEPROMSize, eeprom) << name << ": EEPROM";
        EXPECT_EQ(c.m_nPageSize, static_cast<uint32_t>(*page)) << name << ": PAGE";
        EXPECT_EQ(c.m_bLowFuse, fuses >= 1) << name << ": LFUSE";
        EXPECT_EQ(c.m_bHighFuse, fuses >= 2) << name << ": HFUSE";
        EXPECT_EQ(c.m_bExtFuse, fuses >= 3) << name << ": EFUSE";
    }
}

// --- avrdude's part list as referee for the serial programming facts.

// avrdude's full description of a part ("avrdude -p NAME/S"), with what the
// part inherits from its parent filled in; empty when avrdude lacks the part.
std::string AvrdudePart(const std::string& name)
{
    FILE* pipe = popen(("avrdude -p " + name + "/S 2>/dev/null").c_str(), "r");
    if (!pipe)
        return "";
    std::string text;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        text.append(buffer, n);
    pclose(pipe);
    return text.find("desc ") == std::string::npos ? "" : text;
}

// The value of "key = N;" in `text` from `from` on, within one memory block
// when `from` starts one; nullopt when absent.
std::optional<long> PartNumber(const std::string& text, const std::string& key, size_t from = 0,
                               size_t to = std::string::npos)
{
    const size_t at = text.find("    " + key + " ", from);
    if (at == std::string::npos || at >= to)
        return std::nullopt;
    const size_t eq = text.find('=', at);
    return std::strtol(text.c_str() + eq + 1, nullptr, 0);
}

TEST_F(ShippedChips, IspFactsAgreeWithAvrdudesPartList)
{
    if (const std::string missing = testenv::AvrdudeMissing(); !missing.empty())
        GTEST_SKIP() << missing << "; its part list holds the erase and EEPROM write delays";
    size_t known = 0;
    for (size_t i = 0; i < s_chips->GetCount(); ++i)
    {
        const CAVRChip& c = (*s_chips)[i];
        const std::string name = c.m_strName.ToStdString();
        const std::string part = AvrdudePart(name);
        if (part.empty())
        {
            // Not known: the chip gets the safe course.
            EXPECT_EQ(c.m_nEraseDelayUs, 0u) << name;
            EXPECT_EQ(c.m_nEEPROMWriteUs, 0u) << name;
            EXPECT_EQ(c.m_nEEPROMPageSize, 0u) << name;
            continue;
        }
        ++known;
        EXPECT_EQ(PartNumber(part, "chip_erase_delay"), std::optional<long>(c.m_nEraseDelayUs)) << name;
        const size_t eeprom = part.find("memory \"eeprom\"");
        ASSERT_NE(eeprom, std::string::npos) << name;
        const size_t end = part.find("\n    ;", eeprom);
        EXPECT_EQ(PartNumber(part, "    max_write_delay", eeprom, end), std::optional<long>(c.m_nEEPROMWriteUs))
            << name;
        // Page mode only where the part has the EEPROM page instructions.
        const bool paged = part.find("loadpage_lo", eeprom) < end;
        const long page = paged ? PartNumber(part, "    page_size", eeprom, end).value_or(0) : 0;
        EXPECT_EQ(c.m_nEEPROMPageSize, static_cast<uint32_t>(page)) << name;
        EXPECT_TRUE(c.m_nEEPROMPageSize == 0 || c.m_nEEPROMSize % c.m_nEEPROMPageSize == 0) << name;
    }
    EXPECT_GE(known, 90u);
}
}
