// First use of files: where the file dialogs start, and files that come from
// outside the program (its command line, a drop onto the main window).
#include "FilesFixture.h"

#include <cstdlib>
#include <filesystem>

#include <wx/cmdline.h>
#include <wx/dnd.h>
#include <wx/notebook.h>

#include "app/PICProgApp.h"

namespace fs = std::filesystem;
using frametest::Control;

namespace filestest
{
namespace
{
constexpr size_t kFlash = 8192;
constexpr size_t kEEPROM = 512;

class OutsideFiles : public FilesTest
{
protected:
    // A folder of the user's, away from the data folder the program runs in.
    std::string UserFolder(const std::string& name)
    {
        const std::string folder = std::string(std::getenv("HOME")) + "/" + name;
        fs::create_directories(folder);
        return folder;
    }
};

TEST_F(OutsideFiles, DialogsStartInTheLastFolderOfTheirKindElseHome)
{
    const wxString home = std::getenv("HOME");
    const std::string projects = UserFolder("projects");
    const std::string flashFile = projects + "/fw.hex";
    WriteText(flashFile, HexText(Pattern(kFlash, 0, 4, 1)));

    wxString folder;
    int filter = -1;
    wxTEST_DIALOG(Command(ID_MNU_OPEN_FLASH), ExpectFile(flashFile, wxID_OK, &folder, &filter));
    EXPECT_EQ(folder, home) << "not the data folder " << m_dir;
    EXPECT_EQ(filter, 0);

    wxTEST_DIALOG(Command(ID_MNU_OPEN_FLASH), ExpectFile("", wxID_CANCEL, &folder, &filter));
    EXPECT_EQ(folder, projects);
    wxTEST_DIALOG(Command(ID_MNU_OPEN_EEPROM), ExpectFile("", wxID_CANCEL, &folder, &filter));
    EXPECT_EQ(folder, home);
    EXPECT_EQ(filter, 1) << "EEPROM Files (*.eep)";

    // Remembered by the next start of the program.
    Reopen();
    wxTEST_DIALOG(Command(ID_MNU_OPEN_FLASH), ExpectFile("", wxID_CANCEL, &folder, &filter));
    EXPECT_EQ(folder, projects);
}

TEST_F(OutsideFiles, CommandLineTakesOneFileAndRejectsAnythingElse)
{
    ProgramApp program(frame);
    const struct
    {
        std::vector<const char*> args;
        bool accepted;
        const char* file;
    } cases[] = {
        {{"vornix-avr"}, true, ""},
        {{"vornix-avr", "/x/fw.hex"}, true, "/x/fw.hex"},
        {{"vornix-avr", "fw.hex"}, true, "<here>/fw.hex"},
        {{"vornix-avr", "/x/a.hex", "/x/b.hex"}, false, ""},
        {{"vornix-avr", "--verbose"}, false, ""},
        {{"vornix-avr", "--help"}, false, ""},
    };
    for (const auto& c : cases)
    {
        wxCmdLineParser parser(static_cast<int>(c.args.size()), const_cast<char**>(c.args.data()));
        program.App().OnInitCmdLine(parser);
        const bool accepted = parser.Parse(false) == 0;
        EXPECT_EQ(accepted, c.accepted) << c.args.back();
        if (accepted)
        {
            program.App().OnCmdLineParsed(parser);
            wxString expected = c.file;
            expected.Replace("<here>", wxGetCwd());
            EXPECT_EQ(program.App().StartFile(), expected);
        }
    }
}

TEST_F(OutsideFiles, FilesFromOutsideOpenByTheirKind)
{
    const std::string folder = UserFolder("drop");
    const auto flash = Pattern(kFlash, 0x40, 8, 3);
    const auto eeprom = Pattern(kEEPROM, 0x10, 4, 9);
    WriteText(folder + "/fw.HEX", HexText(flash));
    WriteText(folder + "/data.eep", HexText(eeprom));
    WriteText(folder + "/notes.txt", HexText(flash));

    // The command line's file: a flash file as Open does it.
    frame->OpenOutsideFile(folder + "/fw.HEX");
    EXPECT_TRUE(FlashIs(flash));
    EXPECT_EQ(frame->FlashFile(), folder + "/fw.HEX");

    // Dropped: other files are not taken; an .eep file is the EEPROM's.
    auto* target = dynamic_cast<wxFileDropTarget*>(frame->GetDropTarget());
    ASSERT_NE(target, nullptr);
    wxArrayString notHex;
    notHex.Add(folder + "/notes.txt");
    EXPECT_NO_DIALOG(EXPECT_FALSE(target->OnDropFiles(0, 0, notHex)));
    wxArrayString dropped;
    dropped.Add(folder + "/notes.txt");
    dropped.Add(folder + "/data.eep");
    bool taken = false;
    wxTEST_DIALOG(taken = target->OnDropFiles(0, 0, dropped), ExpectMessage("HEX file Loaded Successfuly", "Message"));
    EXPECT_TRUE(taken);
    EXPECT_TRUE(EEPROMIs(eeprom));
    EXPECT_TRUE(FlashIs(flash)) << "the flash image stays";
    EXPECT_EQ(Control<wxNotebook>(frame, ID_WXNOTEBOOK)->GetSelection(), 1);

    // The folder counts as used for the dialogs of that kind.
    wxString shown;
    wxTEST_DIALOG(Command(ID_MNU_OPEN_EEPROM), ExpectFile("", wxID_CANCEL, &shown));
    EXPECT_EQ(shown, folder);
}
}
}
