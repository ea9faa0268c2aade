// The fuse page's line on where its values came from, and the note shown in
// place of their meaning while nobody entered them.
#include <gtest/gtest.h>

#include "Fuse/FuseValueOrigin.h"

namespace
{
using K = FuseValueOrigin::Kind;

TEST(FuseValueOrigin, SaysWhereTheValuesCameFromForTheChipSelected)
{
    const char kHowTo[] = "Read All reads the values of the chip on the programmer; or type them into the boxes.";
    const struct
    {
        FuseValueOrigin origin;
        const char* selected;
        std::string source;
        std::string note;
    } cases[] = {
        {{K::FirstStart, "ATmega328P", ""}, "ATmega328P",
         "Fuse values: not read from a chip since the program started",
         std::string("The boxes hold FF: nothing was read from a chip or entered yet.\n") + kHowTo},
        // Values nobody entered are nobody's on any chip.
        {{K::FirstStart, "ATmega328P", ""}, "ATtiny85",
         "Fuse values: not read from a chip since the program started",
         std::string("The boxes hold FF: nothing was read from a chip or entered yet.\n") + kHowTo},
        {{K::ReadFailed, "ATmega328P", ""}, "ATmega328P", "Fuse values: the last read from the chip gave none", kHowTo},
        {{K::Restored, "ATmega328P", ""}, "ATmega328P", "Fuse values: not read from a chip since the program started",
         ""},
        {{K::Read, "ATmega328P", "02:21"}, "ATmega328P", "Fuse values: read from this ATmega328P at 02:21", ""},
        {{K::File, "ATmega328P", "/home/me/blink/blink.elf"}, "ATmega328P", "Fuse values: from the file blink.elf", ""},
        {{K::Edited, "ATmega328P", ""}, "ATmega328P", "Fuse values: edited by hand", ""},
        // Whatever their source, values for another chip say so.
        {{K::Read, "ATmega328P", "02:21"}, "ATtiny85", "Fuse values: entered for the ATmega328P, not for this ATtiny85",
         ""},
        {{K::Edited, "ATmega328P", ""}, "ATtiny85", "Fuse values: entered for the ATmega328P, not for this ATtiny85",
         ""},
        {{K::Restored, "ATmega328P", ""}, "ATtiny85", "Fuse values: entered for the ATmega328P, not for this ATtiny85",
         ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.source);
        const FuseOriginText text = DescribeFuseOrigin(c.origin, c.selected);
        EXPECT_EQ(text.source.utf8_string(), c.source);
        EXPECT_EQ(text.note.utf8_string(), c.note);
    }
}
}
