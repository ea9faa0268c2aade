#include <gtest/gtest.h>

#include "chips/AVRChip.h"
#include "session/FuseValues.h"
#include "tasks/TaskRequest.h"

namespace
{
FuseBox Ticked(const char* text) { return {true, text}; }
FuseBox Unticked(const char* text) { return {false, text}; }

TEST(FuseValues, ParsesBoxTextsAsHexadecimalBytes)
{
    const struct
    {
        const char* text;
        bool valid;
        uint8_t value;
    } cases[] = {
        {"D9", true, 0xD9}, {"d9", true, 0xD9}, {"0x3f", true, 0x3F}, {" 7", true, 0x07},
        {"-1", true, 0xFF}, {"1E2", true, 0xE2}, {"", false, 0},     {"--", false, 0},
        {"XY", false, 0},   {"0x", false, 0},    {"7 ", false, 0},   {"FFFFFFFFF", false, 0},
    };
    for (const auto& c : cases)
    {
        uint8_t value = 0x5A;
        EXPECT_EQ(ParseFuseByte(c.text, &value), c.valid) << c.text;
        EXPECT_EQ(value, c.valid ? c.value : 0x5A) << c.text;
    }
}

// Only the ticked boxes are looked at; an unticked one may hold anything and
// clears a write flag left from before.
TEST(FuseValues, CollectsTheTickedBoxesOnly)
{
    TaskRequest request;
    request.m_bWriteLowFuse = true;
    request.m_bWriteLockByte = true;
    const FuseBox boxes[FUSE_BOX_COUNT] = {Unticked("--"), Ticked("D9"), Unticked(""), Unticked("XY")};
    wxString message;
    ASSERT_TRUE(CollectFuseRequest(boxes, request, &message));
    EXPECT_TRUE(message.empty());
    EXPECT_FALSE(request.m_bWriteLowFuse);
    EXPECT_TRUE(request.m_bWriteHighFuse);
    EXPECT_EQ(request.m_nHighFuse, 0xD9);
    EXPECT_FALSE(request.m_bWriteExtFuse);
    EXPECT_FALSE(request.m_bWriteLockByte);

    const FuseBox all[FUSE_BOX_COUNT] = {Ticked("E2"), Ticked("-1"), Ticked("0xFD"), Ticked(" 3C")};
    ASSERT_TRUE(CollectFuseRequest(all, request, &message));
    EXPECT_EQ(request.m_nLowFuse, 0xE2);
    EXPECT_EQ(request.m_nHighFuse, 0xFF);
    EXPECT_EQ(request.m_nExtFuse, 0xFD);
    EXPECT_EQ(request.m_nLockByte, 0x3C);
    EXPECT_TRUE(request.m_bWriteLowFuse && request.m_bWriteHighFuse && request.m_bWriteExtFuse
                && request.m_bWriteLockByte);
}

// The first ticked box that is not a number names its byte.
TEST(FuseValues, InvalidTickedBoxNamesItsByte)
{
    const struct
    {
        FuseBox boxes[FUSE_BOX_COUNT];
        const char* message;
    } cases[] = {
        {{Ticked("XY"), Ticked("--"), Ticked(""), Ticked("-")}, "Invalid Value for Low Fuse Byte !"},
        {{Unticked("XY"), Ticked("--"), Ticked("FF"), Ticked("FF")}, "Invalid Value for High Fuse Byte !"},
        {{Ticked("FF"), Unticked(""), Ticked(""), Ticked("FF")},
         "Invalid Value for Extended Fuse Byte !"},
        {{Ticked("FF"), Ticked("FF"), Ticked("FF"), Ticked("G")}, "Invalid Value for Lock Byte !"},
    };
    for (const auto& c : cases)
    {
        TaskRequest request;
        wxString message;
        EXPECT_FALSE(CollectFuseRequest(c.boxes, request, &message)) << c.message;
        EXPECT_EQ(message, c.message);
    }
}

TEST(FuseValues, ReadResultFillsTheBytesTheChipHas)
{
    CAVRChip chip;
    chip.m_bLowFuse = chip.m_bHighFuse = chip.m_bLockByte = chip.m_bCalibration = true;
    TaskRequest result;
    result.m_nLowFuse = 0x0E;
    result.m_nHighFuse = 0xD9;
    result.m_nExtFuse = 0xF9;
    result.m_nLockByte = 0x3F;
    result.m_nCalibration = 0x0000A59B;

    const FuseBoxTexts read = FuseTextsAfterRead(chip, result);
    EXPECT_EQ(read.low, wxString("0E"));
    EXPECT_EQ(read.high, wxString("D9"));
    EXPECT_FALSE(read.ext.has_value());
    EXPECT_EQ(read.lock, wxString("3F"));
    EXPECT_EQ(read.calibration, wxString("0000A59B"));

    chip.m_bCalibration = false;
    EXPECT_FALSE(FuseTextsAfterRead(chip, result).calibration.has_value());

    // A failed read puts dashes everywhere, also where the chip has no byte.
    result.m_bDataValid = false;
    const FuseBoxTexts failed = FuseTextsAfterRead(chip, result);
    for (const auto* text : {&failed.low, &failed.high, &failed.ext, &failed.lock})
        EXPECT_EQ(*text, wxString("--"));
    EXPECT_EQ(failed.calibration, wxString("--------"));
}
}
