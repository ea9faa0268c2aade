// The one rule before an image is replaced: data read from a chip or edited
// and not saved is asked about; a read asks only about edits.
#include <gtest/gtest.h>

#include "session/UnsavedImages.h"

namespace
{
using D = ImageData;
using R = Replacement;

const char kFlashRead[] = "The flash data read from the chip has not been saved.\n";
const char kEEPROMRead[] = "The EEPROM data read from the chip has not been saved.\n";
const char kEEPROMEdited[] = "The edited EEPROM data has not been saved.\n";
const char kReplaced[] = "Save it before it is replaced?";
const char kClosing[] = "Save it before closing?";

UnsavedImages Holding(ImageData flash, ImageData eeprom)
{
    UnsavedImages images;
    images.Set({true, false}, flash);
    images.Set({false, true}, eeprom);
    return images;
}

TEST(UnsavedImages, AsksBeforeLosingWhatExistsNowhereElse)
{
    const ImageSet none{}, flash{true, false}, eeprom{false, true}, both{true, true};
    const struct
    {
        ImageData flash, eeprom;
        Replacement action;
        ImageSet replaced;
        std::string question; // empty: none
    } cases[] = {
        // Read All, then a HEX file: the flash read.
        {D::FromChip, D::FromChip, R::File, flash, std::string(kFlashRead) + kReplaced},
        // Read All, then Open EEPROM: the EEPROM read.
        {D::FromChip, D::FromChip, R::File, eeprom, std::string(kEEPROMRead) + kReplaced},
        // Read All, then an ELF file with EEPROM data (or a project of both).
        {D::FromChip, D::FromChip, R::File, both, std::string(kFlashRead) + kEEPROMRead + kReplaced},
        {D::Kept, D::Edited, R::File, both, std::string(kEEPROMEdited) + kReplaced},
        // A file into an image that holds nothing unsaved; nothing replaced.
        {D::Kept, D::FromChip, R::File, flash, ""},
        {D::FromChip, D::Kept, R::File, eeprom, ""},
        {D::FromChip, D::Edited, R::File, none, ""},
        // A read again: what was read can be read again, edits cannot.
        {D::FromChip, D::FromChip, R::Read, both, ""},
        {D::FromChip, D::Edited, R::Read, both, std::string(kEEPROMEdited) + kReplaced},
        {D::FromChip, D::Edited, R::Read, flash, ""},
        // Closing loses both, whatever is named.
        {D::FromChip, D::Kept, R::Close, none, std::string(kFlashRead) + kClosing},
        {D::FromChip, D::Edited, R::Close, none, std::string(kFlashRead) + kEEPROMEdited + kClosing},
        {D::Kept, D::Kept, R::Close, none, ""},
    };
    for (const auto& c : cases)
    {
        const UnsavedImages images = Holding(c.flash, c.eeprom);
        SCOPED_TRACE(testing::Message() << "flash " << int(c.flash) << ", EEPROM " << int(c.eeprom) << ", action "
                                        << int(c.action) << ", replaced " << c.replaced.flash << c.replaced.eeprom);
        EXPECT_EQ(images.QuestionBefore(c.action, c.replaced).utf8_string(), c.question);
        const ImageSet atRisk = images.AtRisk(c.action, c.replaced);
        EXPECT_EQ(atRisk.Empty(), c.question.empty());
    }
}

// Discard lets go of what was asked about and nothing else, so the steps of
// one command (a project's files) do not ask again, and closing still asks
// about the rest.
TEST(UnsavedImages, DiscardLetsGoOfWhatWasAskedAbout)
{
    UnsavedImages images = Holding(D::FromChip, D::Edited);
    images.Discard(R::File, {true, false});
    EXPECT_EQ(images.Flash(), D::Kept);
    EXPECT_EQ(images.EEPROM(), D::Edited);
    EXPECT_TRUE(images.QuestionBefore(R::File, {true, false}).empty());
    EXPECT_TRUE(images.Any());

    // A read asks only about edits, so only they are let go.
    images = Holding(D::FromChip, D::Edited);
    images.Discard(R::Read, {true, true});
    EXPECT_EQ(images.Flash(), D::FromChip);
    EXPECT_EQ(images.EEPROM(), D::Kept);
}
}
