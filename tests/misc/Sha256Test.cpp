// The digest of the data-file check against coreutils' sha256sum, on sizes
// around the 64-byte block and the 16 KiB read chunk.
#include <filesystem>
#include <fstream>
#include <random>

#include <gtest/gtest.h>

#include "misc/sha2.h"
#include "support/Shell.h"
#include "support/TestEnv.h"

namespace
{
std::string Sha256sumOf(const std::string& path)
{
    std::string output;
    EXPECT_EQ(testenv::RunCapturingOutput("sha256sum '" + path + "'", output), 0);
    return output.substr(0, 64);
}

TEST(Sha256, AgreesWithSha256sumAcrossBlockAndChunkEdges)
{
    if (!testenv::HaveTool("sha256sum"))
        GTEST_SKIP() << "sha256sum is not installed";
    const std::string dir = testenv::MakeTempDir("sha");
    std::mt19937 random(20260114);
    const struct
    {
        const char* name;
        size_t size;
    } files[] = {
        {"empty", 0},       {"one-byte", 1},          {"block-55", 55},
        {"block-56", 56},   {"block-64", 64},         {"chunk", 16384},
        {"chunk+1", 16385}, {"1-MiB", 1024 * 1024},
    };
    for (const auto& f : files)
    {
        const std::string path = dir + "/" + f.name;
        std::string bytes(f.size, '\0');
        for (char& b : bytes)
            b = static_cast<char>(random());
        std::ofstream(path, std::ios::binary) << bytes;

        wxString digest;
        ASSERT_TRUE(ComputeFileSHA256(path, digest)) << f.name;
        EXPECT_EQ(digest.utf8_string(), Sha256sumOf(path)) << f.name;

        // Fed in odd pieces, the same digest.
        Sha256 pieces;
        for (size_t at = 0; at < bytes.size(); at += 37)
            pieces.Update(bytes.data() + at, std::min<size_t>(37, bytes.size() - at));
        EXPECT_EQ(pieces.FinishHex(), digest.utf8_string()) << f.name;
    }
}

TEST(Sha256, MissingFileAndFailedReadAreTold)
{
    wxString digest = "untouched";
    EXPECT_FALSE(ComputeFileSHA256(testenv::Home() + "/no-such-file", digest));
    EXPECT_EQ(digest, "untouched");
    EXPECT_EQ(HashFile(testenv::Home() + "/no-such-file", digest), FileHashResult::CannotOpen);

    // A folder opens but cannot be read: that is no digest at all.
    const std::string folder = testenv::MakeTempDir("unreadable");
    EXPECT_EQ(HashFile(folder, digest), FileHashResult::ReadFailed);
    EXPECT_EQ(digest, "untouched");
    EXPECT_TRUE(ComputeFileSHA256(folder, digest));
    EXPECT_EQ(digest, "");
}
}
