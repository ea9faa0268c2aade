// Where file dialogs start, and how files from outside are opened.
#include <gtest/gtest.h>

#include <wx/fileconf.h>
#include <wx/filename.h>
#include <wx/sstream.h>

#include "frame/FileFolders.h"
#include "frame/OutsideFiles.h"
#include "support/TestEnv.h"

namespace
{
TEST(FileFolders, EachKindStartsInItsLastFolderElseHomeNeverTheDataFolder)
{
    const wxString home = testenv::MakeTempDir("home");
    const wxString data = testenv::MakeTempDir("data");
    const wxString work = testenv::MakeTempDir("work");
    wxStringInputStream empty("");
    wxFileConfig store(empty);

    EXPECT_EQ(StartFolder(store, FileKind::Flash, home, data), home);
    RememberFolder(store, FileKind::Flash, work + "/fw.hex");
    EXPECT_EQ(StartFolder(store, FileKind::Flash, home, data), work);
    EXPECT_EQ(StartFolder(store, FileKind::EEPROM, home, data), home) << "each kind has its own folder";

    // A folder that has gone, or the data folder itself, gives way to home.
    RememberFolder(store, FileKind::EEPROM, work + "/gone/x.eep");
    EXPECT_EQ(StartFolder(store, FileKind::EEPROM, home, data), home);
    RememberFolder(store, FileKind::EEPROM, data + "/x.eep");
    EXPECT_EQ(StartFolder(store, FileKind::EEPROM, home, data), home);
    RememberFolder(store, FileKind::EEPROM, data + "/./x.eep");
    EXPECT_EQ(StartFolder(store, FileKind::EEPROM, home, data + "/"), home);

    // Folder names are kept as they are, "$" and all.
    const wxString dollar = testenv::MakeTempDir("cost$HOME");
    RememberFolder(store, FileKind::Flash, dollar + "/fw.hex");
    EXPECT_EQ(StartFolder(store, FileKind::Flash, home, data), dollar);
}

TEST(FileFolders, EEPROMDialogsPreselectTheEepFilter)
{
    EXPECT_EQ(FilterIndexFor(FileKind::Flash), 0);
    EXPECT_EQ(FilterIndexFor(FileKind::EEPROM), 1);
}

TEST(OutsideFiles, EepFilesAreEEPROMAndOnlyProgramFilesAreDropped)
{
    const struct
    {
        const char* path;
        FileKind kind;
        bool droppable;
    } cases[] = {
        {"/a/fw.hex", FileKind::Flash, true},   {"/a/fw.HEX", FileKind::Flash, true},
        {"/a/data.eep", FileKind::EEPROM, true}, {"/a/DATA.Eep", FileKind::EEPROM, true},
        {"/a/notes.txt", FileKind::Flash, false}, {"/a/eep", FileKind::Flash, false},
        {"/a.eep/fw", FileKind::Flash, false},    {"/a/fw.hex.bak", FileKind::Flash, false},
        {"/a/fw.elf", FileKind::Flash, true},     {"/a/fw.BIN", FileKind::Flash, true},
        {"/a/fw.s19", FileKind::Flash, true},     {"/a/fw.srec", FileKind::Flash, true},
        {"/a/fw.o", FileKind::Flash, false},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(OutsideFileKind(c.path), c.kind) << c.path;
        EXPECT_EQ(IsDroppableFile(c.path), c.droppable) << c.path;
    }
}
}
