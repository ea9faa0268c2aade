// The five-file check: digests built from the shipped files, exact
// comparison, and the messages for missing and altered files.
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "misc/DataFiles.h"
#include "misc/sha2.h"
#include "support/TestEnv.h"

namespace fs = std::filesystem;

namespace
{
TEST(DataFiles, ShippedFilesMatchTheBuiltInDigestsInTheirOrder)
{
    const std::vector<DataFileEntry>& files = CheckedDataFiles();
    ASSERT_EQ(files.size(), 5u);
    const char* const order[] = {"./Data/emulator.dll", "./Data/usbiocustom.dll",
                                 "./Data/commctrl.dll", "./donate.htm", "./Data/pcusart.dll"};
    testenv::ScopedCwd inData(testenv::DataDir());
    for (size_t i = 0; i < files.size(); ++i)
    {
        EXPECT_STREQ(files[i].path, order[i]);
        EXPECT_EQ(CheckDataFile(files[i].path, files[i].expectedDigest), DataFileStatus::Unaltered)
            << files[i].path;
    }
}

TEST(DataFiles, MissingAlteredAndUpperCaseDigests)
{
    const fs::path dir = testenv::MakeTempDir("check");
    const fs::path original = fs::path(testenv::DataDir()) / "Data" / "pcusart.dll";
    wxString expected;
    ASSERT_TRUE(ComputeFileSHA256(original.string(), expected));

    const fs::path same = dir / "same.dll";
    fs::copy_file(original, same);
    const fs::path changed = dir / "changed.dll";
    fs::copy_file(original, changed);
    {
        std::fstream file(changed, std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(1000);
        file.put('\x5a');
    }
    const fs::path longer = dir / "longer.dll";
    fs::copy_file(original, longer);
    std::ofstream(longer, std::ios::app | std::ios::binary) << '\0';
    const fs::path empty = dir / "empty.dll";
    std::ofstream(empty).close();

    const struct
    {
        fs::path path;
        wxString expected;
        DataFileStatus status;
    } cases[] = {
        {same, expected, DataFileStatus::Unaltered},
        {same, expected.Upper(), DataFileStatus::Tampered},
        {changed, expected, DataFileStatus::Tampered},
        {longer, expected, DataFileStatus::Tampered},
        {empty, expected, DataFileStatus::Tampered},
        {dir / "absent.dll", expected, DataFileStatus::Missing},
        // Opens but cannot be read: counted as altered, not as missing.
        {dir, expected, DataFileStatus::Tampered},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CheckDataFile(c.path.string(), c.expected), c.status) << c.path;
}

TEST(DataFiles, MessagesNameThePathAsChecked)
{
    const DataFileMessage missing = DataFileFailureMessage(DataFileStatus::Missing, "./donate.htm");
    EXPECT_EQ(missing.message, "File: ./donate.htm NOT found! Application Cannot Run!");
    EXPECT_EQ(missing.caption, "Fetal Error !");
    const DataFileMessage altered =
        DataFileFailureMessage(DataFileStatus::Tampered, "./Data/pcusart.dll");
    EXPECT_EQ(altered.message, "File: ./Data/pcusart.dll is Tampered! Application is NO longer trusted!");
    EXPECT_EQ(altered.caption, "Security Error !");
}
}
