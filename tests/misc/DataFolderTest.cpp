// The data folder: the one the user names, else the one installed beside the
// executable, else the build tree's; never the working folder by itself.
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>
#include <wx/filefn.h>

#include "misc/DataFolder.h"
#include "support/TestEnv.h"

namespace fs = std::filesystem;

namespace
{
fs::path DataFolderAt(const fs::path& dir)
{
    fs::create_directories(dir / "Data");
    std::ofstream(dir / "Data" / "chips.xml") << "<CHIPLIST/>";
    return dir;
}

// A build tree whose marker names `data`; returns the executable's folder two
// levels below it, as the test programs lie.
fs::path BuildTreeNaming(const fs::path& build, const std::string& data)
{
    fs::create_directories(build / "tests" / "misc");
    std::ofstream(build / kBuildTreeDataFile) << data << "\n";
    return build / "tests" / "misc";
}

TEST(DataFolder, NamedThenInstalledThenBuildTree)
{
    const fs::path root = testenv::MakeTempDir("folders");
    const fs::path named = DataFolderAt(root / "named");
    const fs::path exe = root / "prefix" / "libexec" / "vornix-avr";
    fs::create_directories(exe);
    const fs::path installed = DataFolderAt(root / "prefix" / "share" / "vornix-avr");
    const fs::path source = DataFolderAt(root / "src" / "data");
    const fs::path treeExe = BuildTreeNaming(root / "build", source.string());
    const fs::path deepExe = root / "build" / "a" / "b" / "c";
    fs::create_directories(deepExe);
    const fs::path badTreeExe = BuildTreeNaming(root / "badbuild", "relative/data");
    const wxString fromExe = "../../share/vornix-avr";

    const struct
    {
        wxString named;
        fs::path exe;
        wxString installedFromExe;
        bool ok;
        wxString path;
        DataOrigin origin;
    } cases[] = {
        {"", exe, fromExe, true, installed.string(), DataOrigin::Installed},
        {named.string(), exe, fromExe, true, named.string(), DataOrigin::Named},
        {(named / ".." / "named").string(), exe, fromExe, true, named.string(), DataOrigin::Named},
        // A named folder without the data is refused, not passed over.
        {(root / "src").string(), exe, fromExe, false, "", DataOrigin::Installed},
        // Installed data, when there, win over a build tree above.
        {"", treeExe, "../share", true, DataFolderAt(root / "build" / "tests" / "share").string(),
         DataOrigin::Installed},
        {"", treeExe, "../nowhere", true, source.string(), DataOrigin::BuildTree},
        {"", treeExe, "", true, source.string(), DataOrigin::BuildTree},
        // The marker is looked for two folders up, no further; a relative one
        // is not taken.
        {"", deepExe, "", false, "", DataOrigin::Installed},
        {"", badTreeExe, "", false, "", DataOrigin::Installed},
        {"", root / "elsewhere", fromExe, false, "", DataOrigin::Installed},
    };
    for (const auto& c : cases)
    {
        DataFolder found;
        wxString error;
        ASSERT_EQ(FindDataFolderFrom(c.named, c.exe.string(), c.installedFromExe, found, error), c.ok)
            << c.named << " " << c.exe << " " << error;
        if (!c.ok)
        {
            EXPECT_FALSE(error.empty());
            continue;
        }
        EXPECT_EQ(found.path, c.path) << c.named << " " << c.exe;
        EXPECT_EQ(found.origin, c.origin) << c.named << " " << c.exe;
    }
}

TEST(DataFolder, AWorkingFolderWithDataIsNotTaken)
{
    // Data/ in the folder the program is started in could rename the bits the
    // fuse guard knows: the program reads its own data all the same.
    const fs::path rogue = DataFolderAt(testenv::MakeTempDir("rogue"));
    testenv::ScopedCwd inRogue(rogue.string());
    DataFolder found;
    wxString error;
    ASSERT_TRUE(FindDataFolder("", "../nowhere", found, error)) << error;
    EXPECT_EQ(found.origin, DataOrigin::BuildTree);
    EXPECT_EQ(found.path, wxString(testenv::DataDir()));

    // Named, relative to the working folder, it is taken and said so.
    ASSERT_TRUE(FindDataFolder(".", "../nowhere", found, error)) << error;
    EXPECT_EQ(found.path, wxString(rogue.string()));
    EXPECT_EQ(DataFolderNote("vornix-avr-cli", found),
              "vornix-avr-cli: using the data folder " + rogue.string() + " (--data)");
}

TEST(DataFolder, NotesSayWhichDataAreRead)
{
    EXPECT_EQ(DataFolderNote("vornix-avr", DataFolder{"/usr/share/vornix-avr", DataOrigin::Installed}), "");
    EXPECT_EQ(DataFolderNote("vornix-avr", DataFolder{"/src/data", DataOrigin::BuildTree}),
              "vornix-avr: using the data folder /src/data (the build tree's)");
}

TEST(DataFolder, ArgumentOfTheWindowProgram)
{
    const struct
    {
        std::vector<const char*> args;
        bool ok;
        wxString folder;
    } cases[] = {
        {{"vornix-avr"}, true, ""},
        {{"vornix-avr", "fw.hex"}, true, ""},
        {{"vornix-avr", "--data", "/d", "fw.hex"}, true, "/d"},
        {{"vornix-avr", "fw.hex", "--data=/d"}, true, "/d"},
        {{"vornix-avr", "--", "--data=/d"}, true, ""},
        {{"vornix-avr", "--data"}, false, ""},
        {{"vornix-avr", "--data="}, false, ""},
        {{"vornix-avr", "--data=/a", "--data", "/b"}, false, ""},
    };
    for (const auto& c : cases)
    {
        wxArrayString args;
        for (const char* a : c.args)
            args.push_back(a);
        wxString folder, error;
        EXPECT_EQ(DataFolderArgument(args, folder, error), c.ok) << wxJoin(args, ' ');
        if (c.ok)
            EXPECT_EQ(folder, c.folder) << wxJoin(args, ' ');
        else
            EXPECT_FALSE(error.empty()) << wxJoin(args, ' ');
    }
}
}
