#include <gtest/gtest.h>

#include "tools/AccelHistory.h"
#include "tools/Tilt.h"

TEST(Tilt, ValueAndAngleOfReadings)
{
    const struct
    {
        int raw, shown, angle;
    } cases[] = {
        {100, 64, -90}, {64, 64, -90}, {63, 63, -79}, {32, 32, -30}, {1, 1, 0},
        {0, 0, 0},      {-1, -1, 0},   {-31, -31, 29}, {-62, -62, 89}, {-100, -62, 89},
        {127, 64, -90}, {-128, -62, 89},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(ClampAccel(c.raw), c.shown) << c.raw;
        EXPECT_EQ(TiltAngle(ClampAccel(c.raw)), c.angle) << c.raw;
        EXPECT_EQ(AxisText(c.raw), wxString::Format(L"%d (%d\u00B0)", c.shown, c.angle)) << c.raw;
    }
    EXPECT_EQ(AxisText(32).utf8_string(), "32 (-30\xC2\xB0)");
}

TEST(AccelHistory, KeepsTheLastTenSecondsClamped)
{
    AccelHistory history;
    for (int i = 0; i <= 120; ++i)
        history.Add(100.0 + i * 0.1, i, -i, 100);
    const auto& samples = history.Samples();
    ASSERT_FALSE(samples.empty());
    EXPECT_NEAR(samples.back().time, 112.0, 1e-9);
    EXPECT_NEAR(samples.front().time, 102.0, 1e-9);
    EXPECT_EQ(samples.size(), 101u);
    EXPECT_EQ(samples.back().value, (std::array<int, 3>{64, -62, 64}));

    // A pause longer than the span leaves only the new reading.
    history.Add(200.0, 1, 2, 3);
    ASSERT_EQ(history.Samples().size(), 1u);
    // A clock that went back starts again instead of keeping stale readings.
    history.Add(150.0, 4, 5, 6);
    ASSERT_EQ(history.Samples().size(), 1u);
    EXPECT_EQ(history.Samples().front().value, (std::array<int, 3>{4, 5, 6}));
}
