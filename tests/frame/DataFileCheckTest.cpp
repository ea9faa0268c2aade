// The start-up check of the five data files: one box per failing file in
// their order, no window built, the stored state left alone.
#include "FrameFixture.h"

#include <filesystem>
#include <fstream>

#include <wx/app.h>
#include <wx/confbase.h>
#include <wx/filefn.h>
#include <wx/notebook.h>
#include <wx/testing.h>

#include "app/PICProgApp.h"
#include "misc/DataFiles.h"
#include "settings/ConfigStore.h"

namespace fs = std::filesystem;

namespace frametest
{
namespace
{
class DataFileCheck : public FrameTest
{
protected:
    // Replaces a link to the shipped file by a copy with one byte changed.
    static void Alter(const char* path)
    {
        const fs::path target = fs::read_symlink(path);
        fs::remove(path);
        fs::copy_file(target, path);
        std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
        file.seekg(100);
        const char byte = static_cast<char>(file.get());
        file.seekp(100);
        file.put(static_cast<char>(byte ^ 1));
    }

    static std::string StateFile() { return std::string(getenv("HOME")) + "/.Vornix AVR"; }
};

TEST_F(DataFileCheck, AllPresentAndUnalteredOpensTheWindowWithoutABox)
{
    PrepareFolder(kThreeChips);
    DialogRecorder boxes;
    OpenWindow();
    EXPECT_TRUE(boxes.Shown().empty());
    EXPECT_TRUE(frame->DataFilesValid());
    EXPECT_NE(Control<wxNotebook>(frame, ID_WXNOTEBOOK), nullptr);
}

TEST_F(DataFileCheck, EachFailingFileGetsItsBoxInTableOrder)
{
    PrepareFolder(kThreeChips);
    fs::remove("Data/commctrl.dll");
    Alter("Data/pcusart.dll");
    wxString message[2], caption[2];
    wxTEST_DIALOG(OpenWindow(), CaptureMessage(&message[0], &caption[0]),
                  CaptureMessage(&message[1], &caption[1]));
    EXPECT_EQ(message[0], "File: ./Data/commctrl.dll NOT found! Application Cannot Run!");
    EXPECT_EQ(caption[0], "Fetal Error !");
    EXPECT_EQ(message[1], "File: ./Data/pcusart.dll is Tampered! Application is NO longer trusted!");
    EXPECT_EQ(caption[1], "Security Error !");
    EXPECT_FALSE(frame->DataFilesValid());
    // Nothing was built: no menus, no controls, no timers.
    EXPECT_TRUE(frame->GetChildren().empty());
    EXPECT_EQ(frame->GetMenuBar(), nullptr);
    EXPECT_EQ(frame->PopupTimer(), nullptr);
}

TEST_F(DataFileCheck, AFailedStartLeavesTheStoredStateAlone)
{
    PrepareFolder(kThreeChips);
    {
        const auto store = OpenConfigStore();
        store->Write("/State/SelectedChip", 2L);
        store->Write("/State/RunCount", 7L);
    }
    std::ifstream before(StateFile(), std::ios::binary);
    const std::string saved((std::istreambuf_iterator<char>(before)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(saved.empty());

    fs::remove("donate.htm");
    wxString message, caption;
    wxTEST_DIALOG(OpenWindow(), CaptureMessage(&message, &caption));
    EXPECT_EQ(message, "File: ./donate.htm NOT found! Application Cannot Run!");
    DestroyFrame();

    std::ifstream after(StateFile(), std::ios::binary);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(after)), std::istreambuf_iterator<char>()), saved);
}

TEST_F(DataFileCheck, FromAnotherFolderAllFiveAreMissingUnlessTheDataFolderIsFound)
{
    PrepareFolder(kThreeChips);
    const std::string elsewhere = testenv::MakeTempDir("elsewhere");
    testenv::ScopedCwd away(elsewhere);
    wxString message[5], caption[5];
    wxTEST_DIALOG(OpenWindow(), CaptureMessage(&message[0], &caption[0]),
                  CaptureMessage(&message[1], &caption[1]), CaptureMessage(&message[2], &caption[2]),
                  CaptureMessage(&message[3], &caption[3]), CaptureMessage(&message[4], &caption[4]));
    for (size_t i = 0; i < 5; ++i)
        EXPECT_EQ(message[i], wxString::Format("File: %s NOT found! Application Cannot Run!",
                                               CheckedDataFiles()[i].path));
    DestroyFrame();

    // The start looks for its data folder first and works from there.
    ASSERT_TRUE(PICProgFrmApp::EnterDataFolder());
    EXPECT_EQ(wxGetCwd(), wxString(testenv::DataDir()));
    DialogRecorder boxes;
    OpenWindow();
    EXPECT_TRUE(boxes.Shown().empty());
    EXPECT_TRUE(frame->DataFilesValid());
}
}
}
