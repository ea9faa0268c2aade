// Where outputs go that the user did not place: the documents folder the
// desktop names, else the program's folder under XDG_DATA_HOME.
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "misc/UserFolders.h"
#include "support/TestEnv.h"

namespace fs = std::filesystem;

namespace
{
TEST(UserFolders, DocumentsWhenTheyExistElseTheDataHome)
{
    const fs::path home = testenv::Home();
    const fs::path dirs = home / ".config" / "user-dirs.dirs";
    fs::create_directories(dirs.parent_path());
    const fs::path dataHome = home / ".local" / "share" / "vornix-avr";

    fs::create_directories(home / "Papers");
    std::ofstream(dirs) << "XDG_DOCUMENTS_DIR=\"$HOME/Papers\"\n";
    EXPECT_EQ(UserOutputFolder(), wxString((home / "Papers").string()));

    // A documents folder that has gone, or none named, gives the data home,
    // made on the way.
    for (const char* named : {"XDG_DOCUMENTS_DIR=\"$HOME/Gone\"\n", "XDG_DOCUMENTS_DIR=\"$HOME/\"\n", ""})
    {
        std::ofstream(dirs) << named;
        fs::remove_all(dataHome);
        EXPECT_EQ(UserOutputFolder(), wxString(dataHome.string())) << named;
        EXPECT_TRUE(fs::is_directory(dataHome)) << named;
    }
    fs::remove(dirs);
}
}
