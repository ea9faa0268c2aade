#include "FilesFixture.h"
#include "support/TestFiles.h"

#include <filesystem>
#include <fstream>

#include <wx/confbase.h>
#include <wx/grid.h>
#include <wx/menu.h>
#include <wx/notebook.h>
#include <wx/checkbox.h>
#include <wx/textctrl.h>
#include <wx/stattext.h>

#include "app/PICProgApp.h"
#include "hex/AvrElf.h"
#include "hex/FileWatch.h"
#include "hex/HexLoader.h"
#include "hex/SaveOptionDlg.h"
#include "misc/NotifyWindow.h"
#include "chips/PartIds.h"
#include "settings/ConfigStore.h"
#include "settings/ProjectFile.h"
#include "settings/Settings.h"

namespace fs = std::filesystem;
using frametest::Control;

namespace filestest
{
namespace
{
// The first chip: 8 KiB flash, 512 bytes of EEPROM.
constexpr size_t kFlash = 8192;
constexpr size_t kEEPROM = 512;
const char* const kNoFiles = "Vornix - AVR [NO FILES LOADED]";

wxString Titled(const std::string& path) { return "Vornix - AVR " + path; }

// Answers the save options dialog with a choice, after checking what the
// window told it about the chip.
class ExpectSaveOptions : public wxExpectModalBase<CSaveOptionDlg, ExpectSaveOptions>
{
public:
    // The first two arguments are the answer to give; the third is what the dialog must already
    // hold when it opens.
    ExpectSaveOptions(bool flash, bool eeprom, bool chipHasEEPROM)
        : m_flash(flash), m_eeprom(eeprom), m_chipHasEEPROM(chipHasEEPROM)
    {
    }

protected:
    // The choice is written straight into the dialog's members, without going through its
    // controls, and the returned id becomes the result of ShowModal.
    int OnInvoked(CSaveOptionDlg* dialog) const override
    {
        EXPECT_EQ(dialog->m_bHasEEPROM, m_chipHasEEPROM);
        dialog->m_bFlash = m_flash;
        dialog->m_bEEPROM = m_eeprom;
        return wxID_OK;
    }

private:
    bool m_flash, m_eeprom, m_chipHasEEPROM;
};

class Files : public FilesTest
{
};

TEST_F(Files, OpenLoadsTheFileShowsItAndWatchesIt)
{
    const auto image = Pattern(kFlash, 0x100, 40, 7);
    const std::string path = WriteHex("fw.hex", image);
    // A fixed time lets FlashFileTime be compared with an exact number further down.
    SetModificationTime(path, 1700000000);
    // Leaves the first page, so that finding page 0 selected afterwards proves that opening the
    // file switched to it.
    Control<wxNotebook>(frame, ID_WXNOTEBOOK)->SetSelection(2);

    wxTEST_DIALOG(Command(ID_MNU_OPEN_FLASH), ExpectFile(path));

    EXPECT_TRUE(FlashIs(image));
    EXPECT_EQ(frame->FlashFile(), path);
    EXPECT_EQ(frame->GetTitle(), Titled(path));
    EXPECT_EQ(frame->RecentFile(0), path);
    EXPECT_EQ(frame->FlashFileTime(), 1700000000);
    EXPECT_TRUE(frame->FileWatchTimer()->IsRunning());
    EXPECT_EQ(frame->FileWatchTimer()->GetInterval(), 250);
    EXPECT_FALSE(frame->FileWatchTimer()->IsOneShot());
    EXPECT_TRUE(ReloadEnabled());
    EXPECT_EQ(Control<wxNotebook>(frame, ID_WXNOTEBOOK)->GetSelection(), 0);
    // The grid shows the loaded words (low byte first).
    EXPECT_EQ(Control<wxGrid>(frame, ID_WXFLASHGRID)->GetCellValue(0x100 / 16, 0), "0807");

    // Cancelling the dialog changes nothing.
    wxTEST_DIALOG(Command(ID_MNU_OPEN_FLASH), ExpectFile(path, wxID_CANCEL));
    // The first successful open filled entry 0; a cancelled dialog must not add a second entry.
    EXPECT_EQ(frame->RecentFile(1), "<NONE>");
}

// Four failures end in different states, although each blanks the flash image. A corrupt file
// leaves the earlier name current and watched under the "no files" title. A file that is too large
// becomes the current, listed file but is not watched. A missing file clears the current name.
TEST_F(Files, FailedOpensTellTheUserAndBlankTheImage)
{
    const std::string good = WriteHex("good.hex", Pattern(kFlash, 0, 16, 1));
    const std::string corrupt = testenv::TestDir() + "/fixtures/hex/bad_checksum.hex";
    const std::string noEnd = testenv::TestDir() + "/fixtures/hex/no_end_record.hex";
    // The image is 8208 bytes and its data runs from 8176 to 8207, so the first 16 bytes fit the
    // 8192-byte flash and the last 16 do not.
    const std::string tooLarge = WriteHex("large.hex", Pattern(kFlash + 16, kFlash - 16, 32, 1));
    const std::string missing = m_dir + "/missing.hex";

    const struct
    {
        std::string path;
        const char* message;
        const char* title; // nullptr: the path
        std::string fileAfter;
        bool listed;
        bool watched;
    } cases[] = {
        {corrupt, "Corrupt HEX file", kNoFiles, good, false, true},
        {noEnd, "Corrupt HEX file", kNoFiles, good, false, true},
        {tooLarge, "This HEX file is too large for selected AVR Microcontroller", nullptr, tooLarge,
         true, false},
        {missing, "Hex File NOT Found !", kNoFiles, "", false, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.path);
        // Each row starts from a successful open. Otherwise the name, title and timer left by the
        // previous row could satisfy or spoil the checks.
        frame->OpenFlashFile(good);
        ASSERT_EQ(frame->FlashFile(), good);

        wxTEST_DIALOG(frame->OpenFlashFile(c.path),
                      ExpectMessage(c.message, "HEX File Error", wxID_OK, wxICON_ERROR));

        // The empty list stands for a blank image: nothing of the good file loaded just before may
        // remain.
        EXPECT_TRUE(FlashIs({}));
        EXPECT_EQ(frame->FlashFile(), c.fileAfter);
        EXPECT_EQ(frame->GetTitle(), c.title ? wxString(c.title) : Titled(c.path));
        // A file that is not listed leaves the good one at the top.
        EXPECT_EQ(frame->RecentFile(0), c.listed ? c.path : good);
        EXPECT_EQ(frame->FileWatchTimer()->IsRunning(), c.watched);
        // Reload depends on there being a current file name, not on the load having worked, so it
        // stays available after the corrupt files.
        EXPECT_EQ(ReloadEnabled(), !c.fileAfter.empty());
    }
    // The loader said where the fault is.
    EXPECT_TRUE(log->Contains(wxLOG_Error,
                              "Invalid Hex line. In Func DUZAvidFrm::LoadHexFile() (line 2)"));
}

// avr-gcc's ELF file holds flash, EEPROM and fuses: opening it loads both
// memories, puts the fuses into the fuse page (ticked for the bytes it
// carries) and asks before any fuse is written; No keeps them there.
TEST_F(Files, ElfFileLoadsFlashAndEEPROMAndAsksAboutItsFuses)
{
    AvrElfImage elf;
    elf.flash = Pattern(0x200, 0, 0x200, 3);
    elf.eeprom = {1, 2, 3, 4, 5};
    elf.fuses = {0xE1, 0xD9};
    elf.lock = 0xFC;
    const std::string path = m_dir + "/prog.elf";
    ASSERT_TRUE(SaveAvrElf(path, elf));
    Control<wxTextCtrl>(frame, ID_WXEDITEFUSE)->SetValue("FD");
    Control<wxCheckBox>(frame, ID_WXCHECKEFUSE)->SetValue(true);

    wxTEST_DIALOG(Command(ID_MNU_OPEN_FLASH), ExpectFile(path),
                  ExpectMessage("This file also holds fuse values, now in the fuse boxes:\nLow Fuse: E1\n"
                                "High Fuse: D9\nLock Fuse: FC\n\nWrite them to the chip now?",
                                "Please Confirm", wxID_NO, wxICON_QUESTION));

    EXPECT_TRUE(FlashIs(elf.flash));
    std::vector<uint8_t> eeprom = elf.eeprom;
    eeprom.resize(kEEPROM, 0xFF);
    EXPECT_TRUE(EEPROMIs(eeprom));
    EXPECT_TRUE(frame->EEPROMFileLoaded());
    EXPECT_EQ(frame->FlashFile(), path);
    EXPECT_EQ(frame->GetTitle(), Titled(path));
    EXPECT_TRUE(frame->FileWatchTimer()->IsRunning());
    const struct
    {
        int box, tick;
        const char* value;
        bool ticked;
    } fuses[] = {
        {ID_WXEDITLFUSE, ID_WXCHECKLFUSE, "E1", true},
        {ID_WXEDITHFUSE, ID_WXCHECKHFUSE, "D9", true},
        {ID_WXEDITEFUSE, ID_WXCHECKEFUSE, "FD", false},
        {ID_WXEDITLOCK, ID_WXCHECKLOCK, "FC", true},
    };
    for (const auto& f : fuses)
    {
        EXPECT_EQ(Control<wxTextCtrl>(frame, f.box)->GetValue(), f.value) << f.box;
        EXPECT_EQ(Control<wxCheckBox>(frame, f.tick)->GetValue(), f.ticked) << f.box;
    }
    EXPECT_EQ(Control<wxStaticText>(frame, ID_WXSTATICTEXTFUSESOURCE)->GetLabel(),
              "Fuse values: from the file prog.elf");
}

// A project that names one ELF file for both memories opens it once: one
// fuse question and no HEX file message; No keeps the file's fuse values
// in the boxes. An EEPROM file that is an ELF file is no HEX file either.
TEST_F(Files, ProjectOfOneElfFileAsksOnceAboutItsFuses)
{
    AvrElfImage elf;
    elf.flash = Pattern(0x100, 0, 0x100, 5);
    elf.eeprom = {7, 8, 9};
    elf.fuses = {0xE2};
    const std::string path = m_dir + "/blink.elf";
    ASSERT_TRUE(SaveAvrElf(path, elf));
    const std::string projectPath = m_dir + "/blink.toml";
    WriteText(projectPath, "chip = '" + std::string(frame->Session().Chips()[2].m_strName.utf8_str()) +
                               "'\nflash = 'blink.elf'\neeprom = 'blink.elf'\n");
    const wxString question =
        "This file also holds fuse values, now in the fuse boxes:\nLow Fuse: E2\n\nWrite them to the chip now?";

    wxTEST_DIALOG(frame->OpenProjectFile(projectPath),
                  ExpectMessage(question, "Please Confirm", wxID_NO, wxICON_QUESTION));

    EXPECT_TRUE(FlashIs(elf.flash));
    std::vector<uint8_t> eeprom = elf.eeprom;
    eeprom.resize(kEEPROM, 0xFF);
    EXPECT_TRUE(EEPROMIs(eeprom));
    EXPECT_TRUE(frame->EEPROMFileLoaded());
    EXPECT_EQ(frame->CurrentProject().eepromFile, path);
    EXPECT_EQ(Control<wxTextCtrl>(frame, ID_WXEDITLFUSE)->GetValue(), "E2");
    EXPECT_TRUE(Control<wxCheckBox>(frame, ID_WXCHECKLFUSE)->GetValue());
    EXPECT_FALSE(Control<wxCheckBox>(frame, ID_WXCHECKHFUSE)->GetValue());

    wxTEST_DIALOG(frame->OpenEEPROMFile(path), ExpectMessage(question, "Please Confirm", wxID_NO, wxICON_QUESTION));
    EXPECT_TRUE(EEPROMIs(eeprom));
}

// Edited EEPROM data is asked about before an ELF file is loaded again:
// the file watch waits while the question is open, Cancel keeps the edit,
// and Save goes on only once the EEPROM is saved.
TEST_F(Files, AReloadAsksAboutEditedEEPROMDataAndWaitsForTheAnswer)
{
    Command(ID_MNU_CHIP_FIRST + 2);
    AvrElfImage elf;
    elf.flash = Pattern(0x100, 0, 0x100, 5);
    elf.eeprom = {7, 8, 9};
    const std::string path = m_dir + "/blink.elf";
    ASSERT_TRUE(SaveAvrElf(path, elf));
    frame->OpenFlashFile(path);
    ASSERT_TRUE(frame->FileWatchTimer()->IsRunning());
    auto* grid = Control<wxGrid>(frame, ID_WXEEPROMGRID);
    grid->SetCellValue(0, 0, "42");
    wxGridEvent changed(grid->GetId(), wxEVT_GRID_CELL_CHANGED, grid, 0, 0);
    grid->GetEventHandler()->ProcessEvent(changed);
    ASSERT_EQ(frame->Session().EEPROM()[0], 0x42);

    wxTEST_DIALOG(Command(ID_MNU_RELOAD),
                  ExpectMessage("The edited EEPROM data has not been saved.\nSave it before it is replaced?",
                                "Unsaved Data", wxID_CANCEL, wxICON_WARNING,
                                [&] { EXPECT_FALSE(frame->FileWatchTimer()->IsRunning()); }));
    EXPECT_EQ(frame->Session().EEPROM()[0], 0x42);
    EXPECT_TRUE(frame->FileWatchTimer()->IsRunning());

    // Save goes on only once what was asked about is saved: saving the
    // flash alone keeps the edit and the reload waits.
    const wxString question = "The edited EEPROM data has not been saved.\nSave it before it is replaced?";
    const std::string chosen = m_dir + "/saved.hex";
    wxTEST_DIALOG(Command(ID_MNU_RELOAD), ExpectMessage(question, "Unsaved Data", wxID_YES, wxICON_WARNING),
                  ExpectSaveOptions(true, false, true), ExpectFile(chosen), ExpectMessage(chosen, "Message"),
                  ExpectMessage("File(s) Saved Successfuly", "Message"));
    EXPECT_EQ(frame->Session().EEPROM()[0], 0x42);
    wxTEST_DIALOG(Command(ID_MNU_RELOAD), ExpectMessage(question, "Unsaved Data", wxID_YES, wxICON_WARNING),
                  ExpectSaveOptions(false, true, true), ExpectFile(chosen),
                  ExpectMessage(m_dir + "/saved.eep", "Message"),
                  ExpectMessage("File(s) Saved Successfuly", "Message"));
    EXPECT_EQ(frame->Session().EEPROM()[0], 7);
    std::vector<uint8_t> saved(kEEPROM);
    ASSERT_EQ(LoadHexFile(m_dir + "/saved.eep", saved.data(), kEEPROM), HEX_LOAD_OK);
    EXPECT_EQ(saved[0], 0x42);
}

// A file of no known format, or a broken ELF, gets one box that says what is
// wrong, no HEX line error, and the loaded file stays as it was.
TEST_F(Files, AFileOfNoKnownFormatGetsOneMessageAndChangesNothing)
{
    const auto image = Pattern(kFlash, 0, 16, 1);
    const std::string good = WriteHex("good.hex", image);
    frame->OpenFlashFile(good);
    const std::string unknown = m_dir + "/firmware.o";
    WriteText(unknown, "\x01\x02 object code");
    const std::string broken = m_dir + "/broken.elf";
    // The literal is split after \x7F because the E of ELF is a hex digit and would be taken into
    // the escape. The explicit length of 7 covers the magic and three header bytes; the first of
    // those, 2, is the ELF class for 64-bit files, which the reader must refuse.
    WriteText(broken, std::string("\x7F" "ELF\x02\x01\x01", 7) + std::string(60, '\0'));

    const struct
    {
        std::string path;
        wxString message;
    } cases[] = {
        {unknown, unknown + "\nfirmware.o is not an Intel HEX, ELF or S-record file, nor a binary file named .bin"},
        {broken, broken + "\nThis ELF file is not a 32-bit little-endian file as avr-gcc makes them"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.path);
        // Both ways in must refuse the file with the same text, before either one blanks an image.
        wxTEST_DIALOG(frame->OpenFlashFile(c.path), ExpectMessage(c.message, "File Error", wxID_OK, wxICON_ERROR));
        wxTEST_DIALOG(frame->OpenEEPROMFile(c.path), ExpectMessage(c.message, "File Error", wxID_OK, wxICON_ERROR));
        EXPECT_TRUE(FlashIs(image));
        EXPECT_EQ(frame->FlashFile(), good);
        EXPECT_EQ(frame->RecentFile(0), good);
    }
    EXPECT_FALSE(log->Contains(wxLOG_Error, "Invalid Hex line. In Func DUZAvidFrm::LoadHexFile() (line 1)"));
}

// A project in a folder of its own opens the files it names relative to
// itself, selects its chip, fills the fuse page and the settings, and
// watches its flash file; what the window then holds saves as the same.
TEST_F(Files, ProjectFromAnotherFolderSetsEverythingAndFindsItsFiles)
{
    const auto flash = Pattern(kFlash, 0x40, 32, 9);
    const std::string flashPath = WriteHex("fw.hex", flash);
    const auto eeprom = Pattern(kEEPROM, 0, 8, 0x30);
    const std::string eepromPath = WriteHex("data.eep", eeprom);
    std::filesystem::create_directory(m_dir + "/project");
    const std::string projectPath = m_dir + "/project/board.toml";
    WriteText(projectPath, "chip = '" + std::string(frame->Session().Chips()[2].m_strName.utf8_str()) +
                               "'\nflash = '../fw.hex'\neeprom = '../data.eep'\nisp_clock = '93.75 kHz'\n"
                               "[fuses.low]\nvalue = 'E1'\nwrite = true\n[fuses.high]\nvalue = 'D9'\n"
                               "[verify]\nflash = false\n");
    const Settings saved = g_Settings;

    wxTEST_DIALOG(frame->OpenProjectFile(projectPath), ExpectMessage("HEX file Loaded Successfuly", "Message"));

    EXPECT_EQ(frame->SelectedChip(), &frame->Session().Chips()[2]);
    EXPECT_EQ(frame->FlashFile(), flashPath);
    EXPECT_TRUE(frame->FileWatchTimer()->IsRunning());
    EXPECT_TRUE(frame->EEPROMFileLoaded());
    EXPECT_EQ(Control<wxTextCtrl>(frame, ID_WXEDITLFUSE)->GetValue(), "E1");
    EXPECT_TRUE(Control<wxCheckBox>(frame, ID_WXCHECKLFUSE)->GetValue());
    EXPECT_EQ(Control<wxTextCtrl>(frame, ID_WXEDITHFUSE)->GetValue(), "D9");
    EXPECT_FALSE(Control<wxCheckBox>(frame, ID_WXCHECKHFUSE)->GetValue());
    EXPECT_EQ(g_Settings.nISPClock, 8);
    EXPECT_FALSE(g_Settings.bVerifyFlashWrite);

    const Project current = frame->CurrentProject();
    EXPECT_EQ(current.flashFile, flashPath);
    EXPECT_EQ(current.eepromFile, eepromPath);
    EXPECT_EQ(current.fuses[0].value, uint8_t(0xE1));
    EXPECT_TRUE(current.fuses[0].write);
    EXPECT_EQ(current.ispClock, 8);

    // Write > Copy as avrdude Command needs a chip avrdude knows; this one is the test's own.
    ASSERT_TRUE(PartIdOfChip(frame->SelectedChip()->m_strName).empty());
    wxCommandEvent copy(wxEVT_MENU, ID_MNU_COPY_AVRDUDE);
    wxTEST_DIALOG(frame->GetEventHandler()->ProcessEvent(copy),
                  ExpectMessage("The selected chip has no avrdude part id.", "Error"));
    EXPECT_EQ(frame->AvrdudeCommand(), "");
    g_Settings = saved;
}

TEST_F(Files, RecentFilesKeepTheTenLatestAndOpenFromTheMenu)
{
    // Each file holds the byte 0x10 at its own number as the address, so the loaded image tells
    // which file was opened.
    std::vector<std::string> paths;
    for (int i = 0; i < 11; ++i)
        paths.push_back(WriteHex("f" + std::to_string(i) + ".hex", Pattern(kFlash, i, 1, 0x10)));
    for (const std::string& path : paths)
        frame->OpenFlashFile(path);
    // The eleventh file pushed the first one out.
    wxMenu* recent = frame->GetMenuBar()->GetMenu(frame->GetMenuBar()->FindMenu("Recent Files"));
    for (int i = 0; i < 10; ++i)
    {
        // The newest is first: entry 0 is f10, entry 9 is f1, and f0 has dropped out. The menu
        // labels are compared as well, since they must follow the list.
        EXPECT_EQ(frame->RecentFile(i), paths[10 - i]) << i;
        EXPECT_EQ(recent->FindItemByPosition(i)->GetItemLabel(), paths[10 - i]) << i;
    }

    // Entry 3 moves to the top; the three above it move down one place.
    Command(ID_MNU_RECENT_FIRST + 3);
    // Entry 3 was paths[10 - 3], which is f7.
    EXPECT_EQ(frame->FlashFile(), paths[7]);
    EXPECT_TRUE(FlashIs(Pattern(kFlash, 7, 1, 0x10)));
    EXPECT_EQ(frame->GetTitle(), Titled(paths[7]));
    // Before the command the order was 10, 9, 8, 7, 6 and so on. Taking 7 out and putting it first
    // leaves the entries below it where they were, and the list still holds ten.
    const int order[] = {7, 10, 9, 8, 6, 5, 4, 3, 2, 1};
    for (int i = 0; i < 10; ++i)
    {
        EXPECT_EQ(frame->RecentFile(i), paths[order[i]]) << i;
        EXPECT_EQ(recent->FindItemByPosition(i)->GetItemLabel(), paths[order[i]]) << i;
    }

    // A corrupt file chosen from the list stays where it is.
    WriteText(paths[5], ":0100000042\n");
    // Entry 5 is paths[order[5]], which is f5. The record written to it announces one data byte
    // but ends before its checksum, so the load fails.
    wxTEST_DIALOG(Command(ID_MNU_RECENT_FIRST + 5),
                  ExpectMessage("Corrupt HEX file", "HEX File Error"));
    EXPECT_EQ(frame->RecentFile(5), paths[5]);
    EXPECT_EQ(frame->RecentFile(0), paths[7]);
}

TEST_F(Files, AnEmptyRecentEntryDoesNothing)
{
    // A marker byte: an open attempted with the placeholder text as a path would blank the image
    // and lose it.
    frame->Session().Flash()[0] = 0x12;
    EXPECT_NO_DIALOG(Command(ID_MNU_RECENT_FIRST + 9));
    EXPECT_EQ(frame->Session().Flash()[0], 0x12);
    EXPECT_EQ(frame->GetTitle(), kNoFiles);
}

TEST_F(Files, ReloadLoadsTheCurrentFileAgain)
{
    const std::string path = WriteHex("fw.hex", Pattern(kFlash, 0, 8, 1));
    frame->OpenFlashFile(path);
    // Stopped by hand so that finding it running after the reload proves that the reload started
    // it again.
    frame->FileWatchTimer()->Stop();

    // The new data sits at another address. Bytes of the first version at 0 to 7 must be gone, so
    // a reload has to replace the image and not merge into it.
    WriteHex("fw.hex", Pattern(kFlash, 0x40, 8, 9));
    SetModificationTime(path, 1700000100);
    Command(ID_MNU_RELOAD);
    EXPECT_TRUE(FlashIs(Pattern(kFlash, 0x40, 8, 9)));
    EXPECT_EQ(frame->FlashFileTime(), 1700000100);
    EXPECT_TRUE(frame->FileWatchTimer()->IsRunning());

    // A corrupt file: its own message, the name stays, its time counts as seen.
    frame->FileWatchTimer()->Stop();
    // The record promises 16 data bytes and holds none.
    WriteText(path, ":10000000\n");
    SetModificationTime(path, 1700000200);
    wxTEST_DIALOG(Command(ID_MNU_RELOAD), ExpectMessage("Corrupted Hex File", "HEX File Error"));
    EXPECT_TRUE(FlashIs({}));
    EXPECT_EQ(frame->FlashFile(), path);
    EXPECT_EQ(frame->GetTitle(), kNoFiles);
    // Taking over the time of a file that failed to load keeps the watch from treating the same
    // broken version as a new change.
    EXPECT_EQ(frame->FlashFileTime(), 1700000200);
    // The timer was stopped before the command, and a failed reload does not start it.
    EXPECT_FALSE(frame->FileWatchTimer()->IsRunning());

    // A vanished file: the name stays, the recorded time too.
    fs::remove(path);
    wxTEST_DIALOG(Command(ID_MNU_RELOAD), ExpectMessage("Hex File NOT Found !", "HEX File Error"));
    EXPECT_EQ(frame->FlashFile(), path);
    // There is no file to take a time from, so the last one seen remains. With the name kept too,
    // Reload can be used again once the file is back.
    EXPECT_EQ(frame->FlashFileTime(), 1700000200);
    EXPECT_TRUE(ReloadEnabled());
}

// Starts each test with fw.hex open, its recorded time at 1700000000 and automatic reloading off.
// Tests change the file with Change and then call FileWatchTick in place of waiting for the timer.
class FileWatch : public FilesTest
{
protected:
    void SetUp() override
    {
        FilesTest::SetUp();
        // Saved before the flag is changed and put back in TearDown, which googletest also runs
        // after a failed assertion.
        m_saved = g_Settings;
        g_Settings.bAutoReload = false;
        path = WriteHex("fw.hex", Pattern(kFlash, 0, 4, 1));
        // The time has to be set before the file is opened, because the open records it as the one
        // later ticks compare with.
        SetModificationTime(path, 1700000000);
        frame->OpenFlashFile(path);
    }
    void TearDown() override
    {
        g_Settings = m_saved;
        FilesTest::TearDown();
    }

    // The file rewritten with new data and a new time.
    std::vector<uint8_t> Change(time_t seconds, uint8_t first)
    {
        const auto image = Pattern(kFlash, 0, 4, first);
        WriteHex("fw.hex", image);
        // Set after the write, which would otherwise leave the present time on the file.
        SetModificationTime(path, seconds);
        return image;
    }

    wxString Question() const
    {
        return "File:\n<" + path + ">\nChanged on disk. Reload ?";
    }

    std::string path;

private:
    Settings m_saved;
};

TEST_F(FileWatch, AChangeIsAskedAboutOnce)
{
    // Unchanged: nothing happens and the watch goes on.
    EXPECT_NO_DIALOG(FileWatchTick());
    EXPECT_TRUE(frame->FileWatchTimer()->IsRunning());

    Change(1700000010, 0x20);
    // The answer is No: the file on disk now starts with 0x20, but the image must still be the one
    // that starts with 1.
    wxTEST_DIALOG(FileWatchTick(),
                  ExpectMessage(Question(), "Confirm Reload", wxID_NO, wxICON_QUESTION | wxYES_NO));
    EXPECT_TRUE(FlashIs(Pattern(kFlash, 0, 4, 1)));
    EXPECT_TRUE(frame->FileWatchTimer()->IsRunning());
    // Declined: the same change is not asked about again.
    EXPECT_NO_DIALOG(FileWatchTick());
    EXPECT_NO_DIALOG(FileWatchTick());

    // A further change is, and Yes reloads it.
    const auto image = Change(1700000020, 0x30);
    wxTEST_DIALOG(FileWatchTick(), ExpectMessage(Question(), "Confirm Reload", wxID_YES));
    EXPECT_TRUE(FlashIs(image));
    // After Yes the recorded time is that of the version loaded, so the tick below stays silent.
    EXPECT_EQ(frame->FlashFileTime(), 1700000020);
    EXPECT_TRUE(frame->FileWatchTimer()->IsRunning());
    EXPECT_NO_DIALOG(FileWatchTick());
}

TEST_F(FileWatch, ADeletedFileIsWaitedForSilently)
{
    fs::remove(path);
    // A compiler may delete its output before writing it again, so a missing file is no reason to
    // ask, to report an error or to stop the watch.
    for (int i = 0; i < 3; ++i)
        EXPECT_NO_DIALOG(FileWatchTick());
    EXPECT_TRUE(frame->FileWatchTimer()->IsRunning());

    Change(1700000030, 0x40);
    // Once the file is back with another time, it counts as an ordinary change and is asked about.
    wxTEST_DIALOG(FileWatchTick(), ExpectMessage(Question(), "Confirm Reload", wxID_NO));
}

TEST_F(FileWatch, WatchingEndsWithoutAFileName)
{
    // A tick already under way when the file was let go of (a read).
    frame->ForgetFlashFile();
    // Started by hand to stand for a timer still running with no file name. The tick itself has to
    // notice this and stop it.
    frame->FileWatchTimer()->Start(250);
    EXPECT_NO_DIALOG(FileWatchTick());
    EXPECT_FALSE(frame->FileWatchTimer()->IsRunning());
}

TEST_F(FileWatch, AutoReloadReloadsAndShowsTheNotification)
{
    g_Settings.bAutoReload = true;
    // Makes the program's application object available with this frame; the notification window is
    // reached through it.
    ProgramApp program(frame);
    NotifyWindow* popup = program.App().GetNotifyWindow();
    ASSERT_NE(popup, nullptr);
    EXPECT_FALSE(popup->IsShown());

    const auto image = Change(1700000040, 0x50);
    // With automatic reloading on, the change made just above is loaded without a question.
    EXPECT_NO_DIALOG(FileWatchTick());
    EXPECT_TRUE(FlashIs(image));
    EXPECT_EQ(frame->FlashFileTime(), 1700000040);
    EXPECT_TRUE(frame->FileWatchTimer()->IsRunning());
    EXPECT_TRUE(popup->IsShown());
    EXPECT_EQ(popup->GetMessage(), "Files Reloaded");

    // A reload that fails says so and is not announced as done. A build
    // that finishes while its message is open is picked up at the next look.
    popup->Hide();
    WriteText(path, ":02000000\n");
    SetModificationTime(path, 1700000050);
    // Declared outside the callback, which fills it while the message is open; it is compared
    // after the next tick.
    std::vector<uint8_t> finished;
    // The callback rewrites the file with time 1700000060 while the error for 1700000050 is still
    // on screen. The window must remember the time of the version it tried to load. If it took the
    // file's time after the box closed, the finished build would look already seen.
    wxTEST_DIALOG(FileWatchTick(), ExpectMessage("Corrupted Hex File", "HEX File Error", wxID_OK,
                                                 wxICON_ERROR,
                                                 [&] { finished = Change(1700000060, 0x60); }));
    EXPECT_FALSE(popup->IsShown());
    EXPECT_TRUE(FlashIs({}));
    // A failed automatic reload leaves the watch running, and this is what lets the next tick pick
    // up the good file.
    EXPECT_TRUE(frame->FileWatchTimer()->IsRunning());

    EXPECT_NO_DIALOG(FileWatchTick());
    EXPECT_TRUE(FlashIs(finished));
    EXPECT_TRUE(popup->IsShown());
}

TEST_F(Files, OpenEEPROMLoadsAndReports)
{
    const auto image = Pattern(kEEPROM, 0x20, 10, 0x61);
    const std::string path = WriteHex("data.eep", image);
    wxTEST_DIALOG(Command(ID_MNU_OPEN_EEPROM), ExpectFile(path),
                  ExpectMessage("HEX file Loaded Successfuly", "Message"));
    EXPECT_TRUE(EEPROMIs(image));
    EXPECT_EQ(Control<wxNotebook>(frame, ID_WXNOTEBOOK)->GetSelection(), 1);
    // The EEPROM grid shows one byte per cell and 8 per row, so address 0x20 is the first cell of
    // row 4.
    EXPECT_EQ(Control<wxGrid>(frame, ID_WXEEPROMGRID)->GetCellValue(0x20 / 8, 0), "61");
    // The EEPROM file is not the current file and is not watched.
    EXPECT_TRUE(frame->FlashFile().empty());
    EXPECT_FALSE(frame->FileWatchTimer()->IsRunning());

    // Too large: the records before the oversized one stay.
    wxTEST_DIALOG(frame->OpenEEPROMFile(testenv::TestDir() + "/fixtures/hex/past_32k.hex"),
                  ExpectMessage("This HEX file is too large for selected AVR Microcontroller's "
                                "EEPROM Memory",
                                "HEX File Error"));
    // The fixture's one record within range puts 0xAA at 0x10; the rest of the 512 bytes must be
    // blank. A flash file that is too large, by contrast, leaves nothing of itself in the image.
    auto earlier = std::vector<uint8_t>(kEEPROM, 0xFF);
    earlier[0x10] = 0xAA;
    EXPECT_TRUE(EEPROMIs(earlier));

    // Corrupt: nothing of it stays.
    wxTEST_DIALOG(frame->OpenEEPROMFile(testenv::TestDir() + "/fixtures/hex/no_end_record.hex"),
                  ExpectMessage("Corrupt HEX file", "HEX File Error"));
    // The image left by the previous load, with its 0xAA, has to be cleared as well.
    EXPECT_TRUE(EEPROMIs({}));

    // Missing: no message.
    EXPECT_NO_DIALOG(frame->OpenEEPROMFile(m_dir + "/missing.eep"));
}

// Puts known images straight into the session, so that saving is tested without a file having been
// opened.
class Save : public FilesTest
{
protected:
    void SetUp() override
    {
        FilesTest::SetUp();
        flash = Pattern(kFlash, 0x1000, 300, 3);
        eeprom = Pattern(kEEPROM, 0x10, 20, 0x80);
        std::copy(flash.begin(), flash.end(), frame->Session().Flash());
        std::copy(eeprom.begin(), eeprom.end(), frame->Session().EEPROM());
    }

    // Reads a saved file back through the program's own loader. The buffer starts as zeros, so the
    // blank 0xFF bytes in a comparison come from the load. The result is checked with EXPECT
    // because the ASSERT macros cannot be used in a function that returns a value.
    std::vector<uint8_t> Load(const std::string& path, size_t size)
    {
        std::vector<uint8_t> image(size);
        EXPECT_EQ(LoadHexFile(path, image.data(), static_cast<uint32_t>(size)), HEX_LOAD_OK)
            << path;
        return image;
    }

    std::vector<uint8_t> flash;
    std::vector<uint8_t> eeprom;
};

TEST_F(Save, BothImagesGoToTheirFiles)
{
    const std::string chosen = m_dir + "/out.hex";
    // The order is fixed: the options, the file dialog, one box naming each file, then the closing
    // report. The EEPROM file takes the chosen name with .eep in place of .hex.
    wxTEST_DIALOG(Command(ID_MNU_SAVE), ExpectSaveOptions(true, true, true),
                  ExpectFile(chosen), ExpectMessage(chosen, "Message"),
                  ExpectMessage(m_dir + "/out.eep", "Message"),
                  ExpectMessage("File(s) Saved Successfuly", "Message"));
    EXPECT_EQ(Load(chosen, kFlash), flash);
    EXPECT_EQ(Load(m_dir + "/out.eep", kEEPROM), eeprom);
}

TEST_F(Save, FlashOnlyLeavesTheEEPROMFileAlone)
{
    const std::string chosen = m_dir + "/out.hex";
    // A marker left in the file that a save of both images would overwrite.
    WriteText(m_dir + "/out.eep", "old contents");
    // Only the file written is announced.
    wxTEST_DIALOG(Command(ID_MNU_SAVE), ExpectSaveOptions(true, false, true),
                  ExpectFile(chosen), ExpectMessage(chosen, "Message"),
                  ExpectMessage("File(s) Saved Successfuly", "Message"));
    EXPECT_EQ(Load(chosen, kFlash), flash);
    std::ifstream old(m_dir + "/out.eep");
    std::string text;
    std::getline(old, text);
    EXPECT_EQ(text, "old contents");
}

TEST_F(Save, NothingChosenWarnsAndCancelSavesNothing)
{
    // With neither memory chosen the save ends at once: the warning comes without a file dialog
    // before it.
    wxTEST_DIALOG(Command(ID_MNU_SAVE), ExpectSaveOptions(false, false, true),
                  ExpectMessage("No Data Saved", "Warning", wxID_OK, wxICON_WARNING));
    // Here both memories are chosen but the file dialog is cancelled. No further box may follow,
    // and neither file may appear.
    wxTEST_DIALOG(Command(ID_MNU_SAVE), ExpectSaveOptions(true, true, true),
                  ExpectFile(m_dir + "/out.hex", wxID_CANCEL));
    EXPECT_FALSE(fs::exists(m_dir + "/out.hex"));
    EXPECT_FALSE(fs::exists(m_dir + "/out.eep"));
}

TEST_F(Save, AChipWithoutEEPROMIsToldSo)
{
    // The second chip has no EEPROM. The third argument below checks that the options dialog was
    // told so; the answer itself chooses nothing and ends the save.
    Command(ID_MNU_CHIP_FIRST + 1);
    wxTEST_DIALOG(Command(ID_MNU_SAVE), ExpectSaveOptions(false, false, false),
                  ExpectMessage("No Data Saved", "Warning"));
}

TEST_F(Save, AFileThatCannotBeWrittenStopsTheSave)
{
    // The flash file is written, the EEPROM file cannot be: a folder of
    // that name is in the way.
    const std::string chosen = m_dir + "/out.hex";
    fs::create_directory(m_dir + "/out.eep");
    // The box naming out.eep appears before the error, so being named does not mean that a file
    // was written. The closing success message must not follow.
    wxTEST_DIALOG(frame->SaveHexFiles(chosen, true, true), ExpectMessage(chosen, "Message"),
                  ExpectMessage(m_dir + "/out.eep", "Message"),
                  ExpectMessage("Cannot Write to file\n" + m_dir +
                                    "/out.eep: not a regular file (a folder, device, pipe or socket); "
                                    "nothing was written to it",
                                "Error", wxID_OK, wxICON_ERROR));
    // The save is not undone as a whole: the flash file written before the failure stays,
    // complete.
    EXPECT_EQ(Load(chosen, kFlash), flash);
    EXPECT_TRUE(fs::is_directory(m_dir + "/out.eep"));
}

// The save dialog's binary and ELF filters: the same images in those formats.
TEST_F(Save, BinaryAndElfFormatsHoldTheImages)
{
    wxTEST_DIALOG(frame->SaveBinaryFiles(m_dir + "/out.bin", true, true),
                  ExpectMessage("File(s) Saved Successfuly", "Message"));
    std::vector<uint8_t> savedFlash = testenv::ReadBytes(m_dir + "/out.bin");
    // The binary file may end before the chip's memory does, as the data stops at 0x1000 + 300.
    // Padding it with 0xFF to 8192 bytes makes the two comparable.
    savedFlash.resize(kFlash, 0xFF);
    EXPECT_EQ(savedFlash, flash);
    // The EEPROM goes to a second file, named by adding "-eeprom" before the extension.
    std::vector<uint8_t> savedEEPROM = testenv::ReadBytes(m_dir + "/out-eeprom.bin");
    savedEEPROM.resize(kEEPROM, 0xFF);
    EXPECT_EQ(savedEEPROM, std::vector<uint8_t>(frame->Session().EEPROM(), frame->Session().EEPROM() + kEEPROM));

    // The name is given without an extension; the file is read back below as board.elf.
    wxTEST_DIALOG(frame->SaveElfFile(m_dir + "/board", true, true),
                  ExpectMessage("File(s) Saved Successfuly", "Message"));
    AvrElfImage back;
    wxString reason;
    ASSERT_TRUE(ReadAvrElf(m_dir + "/board.elf", back, reason)) << reason;
    back.flash.resize(kFlash, 0xFF);
    EXPECT_EQ(back.flash, flash);
    // Unlike the flash, the EEPROM is compared without padding, so the ELF file has to hold the
    // full 512 bytes.
    EXPECT_EQ(back.eeprom, std::vector<uint8_t>(frame->Session().EEPROM(), frame->Session().EEPROM() + kEEPROM));
}

// The save of the window is the program's one save: a link's file is written,
// the link stays.
TEST_F(Save, ALinkedFileIsWrittenThroughItsLink)
{
    fs::create_directory(m_dir + "/real");
    std::ofstream(m_dir + "/real/fw.hex") << "old";
    // A relative target is resolved from the folder of the link, not from the working directory.
    fs::create_symlink("real/fw.hex", m_dir + "/out.hex");
    const std::string chosen = m_dir + "/out.hex";
    wxTEST_DIALOG(frame->SaveHexFiles(chosen, true, false), ExpectMessage(chosen, "Message"),
                  ExpectMessage("File(s) Saved Successfuly", "Message"));
    // Replacing the chosen path with a new file would turn the link into an ordinary file and
    // leave the old text in real/fw.hex. Both checks together rule that out.
    EXPECT_TRUE(fs::is_symlink(m_dir + "/out.hex"));
    EXPECT_EQ(Load(m_dir + "/real/fw.hex", kFlash), flash);
}

TEST_F(Files, StateComesBackInTheNextWindow)
{
    const std::string path = WriteHex("fw.hex", Pattern(kFlash, 0, 1, 0));
    Command(ID_MNU_CHIP_FIRST + 2);
    Command(ID_MNU_MODE_ISP);
    frame->OpenFlashFile(path);
    // ChangeValue sends no text event, so no change handler of the window runs. The value 0x12C is
    // 300, more than a fuse byte can hold.
    Control<wxTextCtrl>(frame, ID_WXEDITLFUSE)->ChangeValue("12C");
    Control<wxTextCtrl>(frame, ID_WXEDITHFUSE)->ChangeValue("d9");
    Control<wxTextCtrl>(frame, ID_WXEDITEFUSE)->ChangeValue("fd");
    Control<wxTextCtrl>(frame, ID_WXEDITLOCK)->ChangeValue("3c");
    Reopen();
    EXPECT_EQ(frame->Session().SelectedIndex(), 2u);
    EXPECT_EQ(frame->Mode(), 0);
    EXPECT_EQ(frame->RecentFile(0), path);
    EXPECT_EQ(frame->RecentFile(1), "<NONE>");
    // 0x12C was stored as 300 and comes back capped.
    EXPECT_EQ(OpenConfigStore()->ReadLong("/State/FUSE/LFuse", 0), 300);
    EXPECT_EQ(Control<wxTextCtrl>(frame, ID_WXEDITLFUSE)->GetValue(), "FF");
    // Typed as "d9", it comes back in upper case: the number is what was stored, and the box is
    // filled from it.
    EXPECT_EQ(Control<wxTextCtrl>(frame, ID_WXEDITHFUSE)->GetValue(), "D9");
    EXPECT_EQ(Control<wxTextCtrl>(frame, ID_WXEDITEFUSE)->GetValue(), "FD");
    EXPECT_EQ(Control<wxTextCtrl>(frame, ID_WXEDITLOCK)->GetValue(), "3C");
    // Nothing of the loaded file is restored, only its place in the list.
    EXPECT_EQ(frame->GetTitle(), kNoFiles);
    EXPECT_TRUE(frame->FlashFile().empty());

    // Texts that are not numbers keep the stored values; "-1" comes back
    // as the byte a write takes from it.
    Control<wxTextCtrl>(frame, ID_WXEDITHFUSE)->ChangeValue("--");
    Control<wxTextCtrl>(frame, ID_WXEDITLOCK)->ChangeValue("");
    Control<wxTextCtrl>(frame, ID_WXEDITEFUSE)->ChangeValue("-1");
    Reopen();
    // Neither "--" nor the empty text replaced anything, so these are the values from the first
    // round.
    EXPECT_EQ(Control<wxTextCtrl>(frame, ID_WXEDITHFUSE)->GetValue(), "D9");
    EXPECT_EQ(Control<wxTextCtrl>(frame, ID_WXEDITLOCK)->GetValue(), "3C");
    EXPECT_EQ(Control<wxTextCtrl>(frame, ID_WXEDITEFUSE)->GetValue(), "FF");
}

TEST_F(Files, RecentPathsComeBackAsTheyWere)
{
    // A name that looks like a variable of the environment is still a name,
    // and an ampersand in the menu is shown, not taken for a mnemonic.
    const std::string variable = WriteHex("$HOME.hex", Pattern(kFlash, 0, 1, 0));
    const std::string ampersand = WriteHex("R&D.hex", Pattern(kFlash, 0, 1, 0));
    frame->OpenFlashFile(variable);
    frame->OpenFlashFile(ampersand);
    // The menu is looked up through the frame at each call. Reopen replaces the window, and a menu
    // pointer taken before it would no longer be valid. GetItemLabelText returns the text as the
    // user sees it, with the mnemonic markers removed.
    const auto recentLabel = [this](int i) {
        wxMenuBar* bar = frame->GetMenuBar();
        return bar->GetMenu(bar->FindMenu("Recent Files"))->FindItemByPosition(i)->GetItemLabelText();
    };
    EXPECT_EQ(recentLabel(0), ampersand);
    Reopen();
    EXPECT_EQ(frame->RecentFile(0), ampersand);
    // The path must come back with "$HOME" unexpanded, although configuration stores in wxWidgets
    // can replace such names when a value is read.
    EXPECT_EQ(frame->RecentFile(1), variable);
    EXPECT_EQ(recentLabel(0), ampersand);
    EXPECT_EQ(recentLabel(1), variable);
}
}
}
