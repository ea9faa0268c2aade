#include <gtest/gtest.h>

#include "misc/NumberParse.h"

struct ParseCase
{
    const char* text;
    int base;
    bool ok;
    long value;
};

class ParseBaseNTest : public testing::TestWithParam<ParseCase>
{
};

TEST_P(ParseBaseNTest, ConsumesWholeTextWithinInt32)
{
    const ParseCase& c = GetParam();
    long value = -12345;
    EXPECT_EQ(ParseBaseN(wxString::FromUTF8(c.text), c.base, &value), c.ok) << c.text;
    EXPECT_EQ(value, c.ok ? c.value : -12345) << c.text;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ParseBaseNTest,
    testing::Values(ParseCase{"FF", 16, true, 255}, ParseCase{"0x1f", 16, true, 31},
                    ParseCase{"  -3", 10, true, -3}, ParseCase{"+7", 10, true, 7},
                    ParseCase{"1FF", 16, true, 511}, ParseCase{"7FFFFFFF", 16, true, 0x7FFFFFFF},
                    ParseCase{"80000000", 16, false, 0}, ParseCase{"-80000000", 16, true, -0x7FFFFFFFL - 1},
                    ParseCase{"", 16, false, 0}, ParseCase{"--", 16, false, 0},
                    ParseCase{"0x", 16, false, 0}, ParseCase{"12 ", 10, false, 0},
                    ParseCase{"8192abc", 10, false, 0}, ParseCase{"0x2000", 10, false, 0},
                    ParseCase{" ", 10, false, 0}, ParseCase{"G1", 16, false, 0}));
