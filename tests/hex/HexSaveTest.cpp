#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include <linux/capability.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <wx/dir.h>
#include <wx/filefn.h>
#include <wx/filename.h>

#include "hex/FileWatch.h"
#include "hex/HexLoader.h"
#include "hex/HexSaver.h"
#include "hex/HexTestFiles.h"
#include "support/TestEnv.h"

namespace
{
using testenv::ReadFile;
using testenv::WriteFile;

// A flash-sized image with data in every 64 KiB segment, blank stretches and
// blank single bytes inside data.
std::vector<uint8_t> SampleImage()
{
    return hextest::SparseImage(0x40000, {0x0u, 0x0FFF3u, 0x23456u, 0x3FF00u}, 0x1234, 7);
}

int FilesIn(const std::string& dir)
{
    wxArrayString files;
    return static_cast<int>(wxDir::GetAllFiles(dir, &files, "", wxDIR_FILES | wxDIR_HIDDEN));
}
}

TEST(SaveHexFile, WhatIsSavedLoadsBackEqual)
{
    const std::string dir = testenv::MakeTempDir("save");
    const std::string path = dir + "/image.hex";
    WriteFile(path, "an older and much longer file that the save replaces" + std::string(300000, 'x'));

    const std::vector<uint8_t> image = SampleImage();
    ASSERT_TRUE(SaveHexFile(path, image.data(), static_cast<uint32_t>(image.size())));

    std::vector<uint8_t> loaded(image.size(), 0);
    EXPECT_EQ(LoadHexFile(path, loaded.data(), static_cast<uint32_t>(loaded.size())), HEX_LOAD_OK);
    EXPECT_EQ(loaded, image);
    EXPECT_EQ(FilesIn(dir), 1);
}

namespace
{
// Saves with writing made to fail part way through, as on a full disk: a
// file size limit far below the size of the HEX text (also for root,
// unlike permissions).
bool SaveOnAFullDisk(const std::string& path, const std::vector<uint8_t>& image)
{
    rlimit saved{};
    if (getrlimit(RLIMIT_FSIZE, &saved) != 0)
        return true;
    rlimit small = saved;
    small.rlim_cur = 4096;
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    if (setrlimit(RLIMIT_FSIZE, &small) != 0)
        return true;
    const bool savedOk = SaveHexFile(path, image.data(), static_cast<uint32_t>(image.size()));
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);
    return savedOk;
}
}

TEST(SaveHexFile, FailedSaveLeavesTheOldFileWhole)
{
    const std::string dir = testenv::MakeTempDir("failsave");
    const std::string path = dir + "/image.hex";
    WriteFile(path, "old contents");

    EXPECT_FALSE(SaveOnAFullDisk(path, SampleImage()));
    EXPECT_EQ(ReadFile(path), "old contents");
    EXPECT_EQ(FilesIn(dir), 1) << "no temporary file is left behind";
}

TEST(SaveHexFile, KeepsTheModeOfAReplacedFileAndGivesANewOneTheUsualMode)
{
    const std::string dir = testenv::MakeTempDir("modes");
    const std::vector<uint8_t> image(1024, 0x5A);
    const std::string replaced = dir + "/replaced.hex";
    WriteFile(replaced, "old");
    ASSERT_EQ(chmod(replaced.c_str(), 0640), 0);
    const std::string created = dir + "/created.hex";

    ASSERT_TRUE(SaveHexFile(replaced, image.data(), 1024));
    ASSERT_TRUE(SaveHexFile(created, image.data(), 1024));

    const mode_t mask = umask(0);
    umask(mask);
    struct stat info;
    ASSERT_EQ(stat(replaced.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    ASSERT_EQ(stat(created.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0666u & ~mask);
}

TEST(SaveHexFile, MissingFolderFails)
{
    const std::vector<uint8_t> image(64, 0x00);
    EXPECT_FALSE(SaveHexFile(testenv::MakeTempDir("nofolder") + "/missing/x.hex", image.data(), 64));
}

namespace
{
// Runs `save` in a child process that obeys file permissions even as root
// (the override capabilities dropped); the child exits 0 when it returns true.
template <typename Save> void ExpectSaveInChild(Save save, bool expected)
{
    testing::FLAGS_gtest_death_test_style = "fast";
    const auto child = [&save] {
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        __user_cap_data_struct data[2] = {};
        if (syscall(SYS_capget, &header, data) == 0)
        {
            const uint32_t overrides = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH) | (1u << CAP_FOWNER);
            data[0].effective &= ~overrides;
            data[0].permitted &= ~overrides;
            syscall(SYS_capset, &header, data);
        }
        std::_Exit(save() ? 0 : 1);
    };
    EXPECT_EXIT(child(),
        testing::ExitedWithCode(expected ? 0 : 1), "");
}
}

// A save writes the file the user means: the target of a link, never a
// device, pipe or folder, never a file the user may not write.
TEST(SaveHexFile, LinksAreFollowedAndOnlyRegularFilesAreReplaced)
{
    const std::string dir = testenv::MakeTempDir("targets");
    const std::vector<uint8_t> image(64, 0x5A);
    const std::string expected = ":100000005A5A5A5A5A5A5A5A5A5A5A5A5A5A5A5A50\r\n";

    // Links, relative and absolute, also through a second link; the target
    // is replaced in its own folder and the links stay links.
    ASSERT_TRUE(wxFileName::Mkdir(dir + "/real"));
    WriteFile(dir + "/real/fw.hex", "old");
    ASSERT_EQ(symlink("real/fw.hex", (dir + "/relative.hex").c_str()), 0);
    ASSERT_EQ(symlink((dir + "/relative.hex").c_str(), (dir + "/twice.hex").c_str()), 0);
    ASSERT_EQ(symlink("fresh.hex", (dir + "/real/dangling.hex").c_str()), 0);
    for (const char* link : {"relative.hex", "twice.hex", "real/dangling.hex"})
    {
        wxString reason;
        ASSERT_TRUE(SaveHexFile(dir + "/" + link, image.data(), 64, &reason)) << link << reason;
        struct stat info;
        ASSERT_EQ(lstat((dir + "/" + link).c_str(), &info), 0);
        EXPECT_TRUE(S_ISLNK(info.st_mode)) << link;
        EXPECT_EQ(ReadFile(dir + "/" + link).substr(0, expected.size()), expected) << link;
    }
    EXPECT_EQ(FilesIn(dir + "/real"), 3) << "the file, the link and the new target";

    // Not regular files: refused with a reason, left as they are.
    ASSERT_EQ(mkfifo((dir + "/pipe").c_str(), 0644), 0);
    ASSERT_TRUE(wxFileName::Mkdir(dir + "/folder.hex"));
    for (const std::string& path : {dir + "/pipe", dir + "/folder.hex"})
    {
        wxString reason;
        EXPECT_FALSE(SaveHexFile(path, image.data(), 64, &reason)) << path;
        EXPECT_NE(reason.Find("not a regular file"), wxNOT_FOUND) << path << ": " << reason;
        struct stat info;
        ASSERT_EQ(lstat(path.c_str(), &info), 0);
        EXPECT_FALSE(S_ISREG(info.st_mode)) << path;
    }
}

TEST(SaveHexFile, PermissionsAreObeyedAndALockedFolderIsNeverWrittenInPlace)
{
    const std::string dir = testenv::MakeTempDir("permissions");
    const std::vector<uint8_t> image(64, 0x5A);
    const std::string readOnly = dir + "/readonly.hex";
    WriteFile(readOnly, "mine");
    ASSERT_EQ(chmod(readOnly.c_str(), 0444), 0);
    ExpectSaveInChild([&] { return SaveHexFile(readOnly, image.data(), 64); }, false);
    EXPECT_EQ(ReadFile(readOnly), "mine");

    // A folder that takes no new file: no temporary file can be made, so a
    // writable file in it is left whole (a rewrite in place would lose it on
    // a full disk), with a reason that says so; a new one cannot be made.
    const std::string locked = dir + "/locked";
    ASSERT_TRUE(wxFileName::Mkdir(locked));
    WriteFile(locked + "/fw.hex", "old");
    ASSERT_EQ(chmod(locked.c_str(), 0555), 0);
    ExpectSaveInChild(
        [&] {
            wxString reason;
            return !SaveHexFile(locked + "/fw.hex", image.data(), 64, &reason) &&
                   reason.Contains("no temporary file can be made") && reason.Contains("left as it was");
        },
        true);
    ExpectSaveInChild([&] { return SaveHexFile(locked + "/new.hex", image.data(), 64); }, false);
    chmod(locked.c_str(), 0755);
    EXPECT_EQ(ReadFile(locked + "/fw.hex"), "old");
    EXPECT_EQ(FilesIn(locked), 1);
}

// A name as long as the folder allows still gets a temporary file beside it
// (its name cut to fit), so a save that fails on a full disk leaves the old
// file whole, and one that does not replaces it.
TEST(SaveHexFile, LongestNamesAreReplacedThroughATemporaryFile)
{
    const std::string dir = testenv::MakeTempDir("longname");
    for (size_t length : {249u, 255u})
    {
        const std::string path = dir + "/" + std::string(length - 4, 'n') + ".hex";
        WriteFile(path, "old");
        EXPECT_FALSE(SaveOnAFullDisk(path, SampleImage())) << length;
        EXPECT_EQ(ReadFile(path), "old") << length;

        const std::vector<uint8_t> image(64, 0x5A);
        wxString reason;
        ASSERT_TRUE(SaveHexFile(path, image.data(), 64, &reason)) << length << ": " << reason;
        EXPECT_EQ(ReadFile(path).substr(0, 13), ":100000005A5A") << length;
    }
    EXPECT_EQ(FilesIn(dir), 2) << "no temporary file is left behind";
}

TEST(MakeHexSaveNames, ReplacesAThreeCharacterExtensionOrAppends)
{
    const struct
    {
        const char* chosen;
        const char* flash;
        const char* eeprom;
    } cases[] = {
        {"/d/fw.hex", "/d/fw.hex", "/d/fw.eep"},
        {"/d/fw.eep", "/d/fw.hex", "/d/fw.eep"},
        {"/d/fw.txt", "/d/fw.hex", "/d/fw.eep"},
        {"/d/myFirmware", "/d/myFirmware.hex", "/d/myFirmware.eep"},
        {"/d/fw.ihex", "/d/fw.ihex.hex", "/d/fw.ihex.eep"},
        {"/d/fw.hx", "/d/fw.hx.hex", "/d/fw.hx.eep"},
        {"/d/v1.2/fw", "/d/v1.2/fw.hex", "/d/v1.2/fw.eep"},
        {"/d/a.b c", "/d/a.b c.hex", "/d/a.b c.eep"},
        {"abc", "abc.hex", "abc.eep"},
    };
    for (const auto& c : cases)
    {
        const HexSaveNames names = MakeHexSaveNames(c.chosen);
        EXPECT_EQ(names.flash, c.flash) << c.chosen;
        EXPECT_EQ(names.eeprom, c.eeprom) << c.chosen;
    }
}

TEST(CheckWatchedFile, FollowsChangesDeletionAndRecreation)
{
    const std::string path = testenv::MakeTempDir("watch") + "/fw.hex";
    time_t now = 0;
    EXPECT_EQ(CheckWatchedFile("", 0, &now), FileWatchStep::Stop);
    EXPECT_EQ(CheckWatchedFile(path, 0, &now), FileWatchStep::Continue) << "missing: keep waiting";

    WriteFile(path, ":00000001FF\n");
    const wxDateTime first(static_cast<time_t>(1700000000));
    ASSERT_TRUE(wxFileName(path).SetTimes(&first, &first, nullptr));
    const time_t recorded = FileModificationTime(path);
    EXPECT_EQ(recorded, 1700000000);
    EXPECT_EQ(CheckWatchedFile(path, recorded, &now), FileWatchStep::Continue);

    const wxDateTime second(static_cast<time_t>(1700000005));
    ASSERT_TRUE(wxFileName(path).SetTimes(&second, &second, nullptr));
    EXPECT_EQ(CheckWatchedFile(path, recorded, &now), FileWatchStep::Changed);
    EXPECT_EQ(now, 1700000005);
    EXPECT_EQ(CheckWatchedFile(path, now, &now), FileWatchStep::Continue) << "declined or reloaded";

    ASSERT_TRUE(wxRemoveFile(path));
    EXPECT_EQ(FileModificationTime(path), 0);
    EXPECT_EQ(CheckWatchedFile(path, 1700000005, &now), FileWatchStep::Continue);
    WriteFile(path, ":00000001FF\n");
    EXPECT_EQ(CheckWatchedFile(path, 1700000005, &now), FileWatchStep::Changed);
}
