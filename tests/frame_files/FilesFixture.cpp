#include "FilesFixture.h"

#include <algorithm>
#include <fstream>

#include <utime.h>

#include <wx/filefn.h>
#include <wx/menu.h>
#include <wx/stopwatch.h>
#include <wx/toolbar.h>

#include "app/PICProgApp.h"
#include "hex/HexWriter.h"

namespace filestest
{
int DialogHook::Enter(wxDialog* dialog)
{
    const int answer = wxTestingModalHook::Enter(dialog);
    return answer == wxID_NONE ? wxID_CANCEL : answer;
}

void DialogHook::ReportFailure(const wxString& message)
{
    ADD_FAILURE() << message.utf8_string();
}

ExpectMessage::ExpectMessage(const wxString& message, const wxString& caption, int answer,
                             long icon, std::function<void()> whileOpen)
    : m_message(message), m_caption(caption), m_answer(answer), m_icon(icon),
      m_whileOpen(std::move(whileOpen))
{
}

int ExpectMessage::OnInvoked(wxMessageDialog* dialog) const
{
    EXPECT_EQ(dialog->GetMessage(), m_message);
    EXPECT_EQ(dialog->GetCaption(), m_caption) << m_message;
    if (m_icon)
    {
        EXPECT_EQ(dialog->GetMessageDialogStyle() & m_icon, m_icon) << m_message;
    }
    if (m_whileOpen)
        m_whileOpen();
    return m_answer;
}

int ExpectFile::OnInvoked(wxFileDialog* dialog) const
{
    if (m_folder)
        *m_folder = dialog->GetDirectory();
    if (m_filter)
        *m_filter = dialog->GetFilterIndex();
    if (m_path.empty())
        return m_answer;
    // GTK takes the new path asynchronously; give it time on a busy machine.
    dialog->SetPath(m_path);
    const wxStopWatch waited;
    while (dialog->GetPath() != m_path && waited.Time() < 10000)
    {
        wxYield();
        wxMilliSleep(2);
    }
    EXPECT_EQ(dialog->GetPath(), m_path);
    return m_answer;
}

ProgramApp::ProgramApp(PICProgFrm* frame) : m_previous(wxApp::GetInstance())
{
    // Constructing an application object makes it the current one.
    m_app = new PICProgFrmApp;
    wxApp::SetInstance(m_app);
    m_app->CreateNotifyWindow(frame);
}

ProgramApp::~ProgramApp()
{
    delete m_app;
    wxApp::SetInstance(m_previous);
}

std::string HexText(const std::vector<uint8_t>& image)
{
    std::string text;
    WriteHexRecords(image.data(), image.size(), text);
    return text;
}

std::vector<uint8_t> Pattern(size_t size, size_t at, size_t length, uint8_t first)
{
    std::vector<uint8_t> image(size, 0xFF);
    for (size_t i = 0; i < length && at + i < size; ++i)
        image[at + i] = static_cast<uint8_t>(first + i);
    return image;
}

void WriteText(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

void SetModificationTime(const std::string& path, time_t seconds)
{
    utimbuf times{seconds, seconds};
    ASSERT_EQ(utime(path.c_str(), &times), 0) << path;
}

void FilesTest::SetUp()
{
    Build(frametest::kThreeChips);
    m_dir = wxGetCwd().utf8_string();
}

std::string FilesTest::WriteHex(const std::string& name, const std::vector<uint8_t>& image)
{
    const std::string path = m_dir + "/" + name;
    WriteText(path, HexText(image));
    return path;
}

void FilesTest::Reopen()
{
    frame->Close(true);
    wxTheApp->ProcessIdle();
    frame = new PICProgFrm(nullptr);
}

void FilesTest::FileWatchTick()
{
    wxTimerEvent tick(*frame->FileWatchTimer());
    frame->ProcessWindowEvent(tick);
}

namespace
{
// `memory` holds `image` and is blank (0xFF) after it.
bool Holds(const uint8_t* memory, size_t size, const std::vector<uint8_t>& image)
{
    return image.size() <= size && std::equal(image.begin(), image.end(), memory) &&
           std::all_of(memory + image.size(), memory + size, [](uint8_t b) { return b == 0xFF; });
}
}

bool FilesTest::FlashIs(const std::vector<uint8_t>& image) const
{
    return Holds(frame->Session().Flash(), FLASH_IMAGE_SIZE, image);
}

bool FilesTest::EEPROMIs(const std::vector<uint8_t>& image) const
{
    return Holds(frame->Session().EEPROM(), EEPROM_IMAGE_SIZE, image);
}

bool FilesTest::ReloadEnabled()
{
    const bool menu = frame->GetMenuBar()->IsEnabled(ID_MNU_RELOAD);
    const bool tool = frame->GetToolBar()->GetToolEnabled(ID_MNU_RELOAD);
    EXPECT_EQ(menu, tool);
    return menu && tool;
}
}
