#include <gtest/gtest.h>

#include "misc/ImagePlacement.h"

namespace
{
TEST(ImagePlacement, CentredOrThreePixelsInWhenTooLarge)
{
    const struct
    {
        int w, h, pw, ph, x, y;
    } cases[] = {
        {400, 64, 100, 40, 150, 12}, {400, 64, 500, 40, 3, 12}, {400, 64, 100, 80, 150, 3},
        {400, 64, 400, 64, 0, 0},    {400, 64, 0, 0, 200, 32},  {401, 65, 101, 41, 150, 12},
        // Halves are truncated before the subtraction.
        {5, 5, 3, 3, 1, 1},
    };
    for (const auto& c : cases)
    {
        const ImageOrigin at = PlaceImage(c.w, c.h, c.pw, c.ph);
        EXPECT_EQ(at.x, c.x) << c.w << "x" << c.h << " " << c.pw << "x" << c.ph;
        EXPECT_EQ(at.y, c.y) << c.w << "x" << c.h << " " << c.pw << "x" << c.ph;
    }
}
}
