// avrdude's part ids of our chips, checked against avrdude's own part list
// (avrdude.conf) when avrdude is installed.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>

#include "chips/ChipDatabase.h"
#include "chips/PartIds.h"
#include "support/Shell.h"
#include "support/TestEnv.h"

namespace
{
// Part description (lower case) to id, from the part blocks of avrdude.conf.
std::map<std::string, std::string> AvrdudeParts(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    const std::string conf = text.str();
    std::map<std::string, std::string> parts;
    const std::regex block(R"re(\npart\b([\s\S]*?)\n;)re");
    const std::regex id(R"re(\bid\s*=\s*"([^"]+)")re");
    const std::regex desc(R"re(\bdesc\s*=\s*"([^"]+)")re");
    for (auto it = std::sregex_iterator(conf.begin(), conf.end(), block); it != std::sregex_iterator(); ++it)
    {
        const std::string body = (*it)[1];
        std::smatch i, d;
        if (std::regex_search(body, i, id) && std::regex_search(body, d, desc))
        {
            std::string name = d[1];
            for (char& c : name)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            parts.emplace(name, i[1]);
        }
    }
    return parts;
}
}

TEST(PartIds, EveryChipHasAvrdudesIdAndItLeadsBack)
{
    const std::string conf = testenv::kAvrdudeConf;
    if (!std::ifstream(conf))
        GTEST_SKIP() << conf << " is missing (package avrdude)";
    const auto parts = AvrdudeParts(conf);
    ASSERT_GT(parts.size(), 100u);

    CAVRChipArray chips;
    ASSERT_TRUE(ReadChipDatabase(testenv::DataDir() + "/Data/chips.xml", chips));
    int withId = 0;
    for (size_t i = 0; i < chips.GetCount(); ++i)
    {
        const wxString name = chips[i].m_strName;
        const auto known = parts.find(std::string(name.Lower().utf8_str()));
        const wxString expected = known == parts.end() ? wxString() : wxString::FromUTF8(known->second);
        EXPECT_EQ(PartIdOfChip(name), expected) << name;
        if (expected.empty())
            continue;
        ++withId;
        EXPECT_EQ(ChipOfPartId(expected), name);
        EXPECT_EQ(ChipOfPartId(expected.Upper()), name);
    }
    EXPECT_EQ(withId, 98) << "AT90PWM81 and AT90PWM161 are the only chips avrdude 7.1 does not know";
    EXPECT_EQ(ChipOfPartId("m328"), "ATmega328");
    EXPECT_EQ(ChipOfPartId("ATmega328P"), "") << "names are not ids";
    EXPECT_EQ(ChipOfPartId(""), "");
}
