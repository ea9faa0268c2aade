// The data folder: the working folder when it has Data/chips.xml, then the
// installed folder beside the executable, then the fallback.
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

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

TEST(DataFolder, WorkingFolderThenInstalledThenFallback)
{
    const fs::path root = testenv::MakeTempDir("folders");
    const fs::path work = DataFolderAt(root / "work");
    const fs::path exe = root / "prefix" / "libexec" / "vornix-avr";
    fs::create_directories(exe);
    const fs::path installed = DataFolderAt(root / "prefix" / "share" / "vornix-avr");
    const fs::path fallback = DataFolderAt(root / "tree" / "data");
    const fs::path empty = root / "elsewhere";
    fs::create_directories(empty);
    const wxString fromExe = "../../share/vornix-avr";

    const struct
    {
        fs::path cwd;
        wxString installedFromExe;
        fs::path fallback;
        wxString found;
    } cases[] = {
        {work, fromExe, fallback, work.string()},
        {empty, fromExe, fallback, installed.string()},
        {empty, "", fallback, fallback.string()},
        {empty, "../nowhere", fallback, fallback.string()},
        {empty, "../nowhere", empty, ""},
        // A data folder without chips.xml is not taken.
        {root / "prefix" / "share", fromExe, "", installed.string()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FindDataFolderFrom(c.cwd.string(), exe.string(), c.installedFromExe,
                                     c.fallback.string()),
                  c.found)
            << c.cwd << " " << c.installedFromExe;
}
}
