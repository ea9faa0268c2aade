#include "FrameFixture.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <wx/app.h>
#include <wx/msgdlg.h>

namespace fs = std::filesystem;

namespace frametest
{
const char* const kThreeChips = R"(<?xml version="1.0" encoding="UTF-8"?>
<CHIPLIST>
  <CHIP>
    <NAME>ATfull</NAME><FLASH>8192</FLASH><EEPROM>512</EEPROM><PAGE>64</PAGE>
    <SIG>0x0007931E</SIG>
    <LFUSE layout="3">YES</LFUSE><HFUSE layout="4">YES</HFUSE><EFUSE>NO</EFUSE>
    <LOCK>YES</LOCK><CALIB>YES</CALIB><PLACEMENT>Data/full.bmp</PLACEMENT>
  </CHIP>
  <CHIP>
    <NAME>ATnoee</NAME><FLASH>1024</FLASH><EEPROM>0</EEPROM><PAGE>32</PAGE>
    <SIG>0x0004901E</SIG>
    <LFUSE>YES</LFUSE><HFUSE>NO</HFUSE><EFUSE>NO</EFUSE><LOCK>YES</LOCK><CALIB>NO</CALIB>
  </CHIP>
  <CHIP>
    <NAME>ATlarge</NAME><FLASH>32768</FLASH><EEPROM>1024</EEPROM><PAGE>128</PAGE>
    <SIG>0x000F951E</SIG>
    <LFUSE>YES</LFUSE><HFUSE>YES</HFUSE><EFUSE layout="5">YES</EFUSE><LOCK>YES</LOCK>
    <CALIB>YES</CALIB>
  </CHIP>
</CHIPLIST>
)";

bool LogRecorder::Contains(wxLogLevel level, const wxString& text) const
{
    for (const Record& r : records)
        if (r.level == level && wxString::FromUTF8(r.text) == text)
            return true;
    return false;
}

int DialogRecorder::Enter(wxDialog* dialog)
{
    wxString text = dialog->GetTitle();
    if (auto* box = dynamic_cast<wxMessageDialog*>(dialog))
        text = box->GetCaption() + ": " + box->GetMessage();
    m_shown.push_back(text);
    return wxID_CANCEL;
}

void FrameTest::Build(const char* chipsXml, bool withSound)
{
    PrepareFolder(chipsXml, withSound);
    OpenWindow();
}

void FrameTest::PrepareFolder(const char* chipsXml, bool withSound)
{
    const fs::path dir = testenv::MakeTempDir("frame");
    const fs::path data = testenv::DataDir();
    fs::create_directory_symlink(data / "Images", dir / "Images");
    if (withSound)
        fs::create_directory_symlink(data / "Audios", dir / "Audios");
    fs::create_directory(dir / "Data");
    // The five files the window checks before it builds anything.
    for (const char* name : {"emulator.dll", "usbiocustom.dll", "commctrl.dll", "pcusart.dll"})
        fs::create_symlink(data / "Data" / name, dir / "Data" / name);
    fs::create_symlink(data / "donate.htm", dir / "donate.htm");
    if (chipsXml)
        std::ofstream(dir / "Data" / "chips.xml") << chipsXml;

    // Each window gets an empty configuration store of its own.
    const char* home = std::getenv("HOME");
    m_oldHome = home ? home : "";
    setenv("HOME", (dir / "home").c_str(), 1);
    fs::create_directory(dir / "home");

    m_cwd = std::make_unique<testenv::ScopedCwd>(dir.string());
    log = std::make_unique<LogRecorder>();
}

void FrameTest::OpenWindow() { frame = new PICProgFrm(nullptr); }

void FrameTest::TearDown()
{
    if (frame)
        DestroyFrame();
    log.reset();
    m_cwd.reset();
    setenv("HOME", m_oldHome.c_str(), 1);
}

void FrameTest::DestroyFrame()
{
    frame->Destroy();
    frame = nullptr;
    wxTheApp->ProcessIdle();
}

void FrameTest::Update() { frame->UpdateWindowUI(wxUPDATE_UI_RECURSE); }

void FrameTest::Command(int id)
{
    wxCommandEvent event(wxEVT_MENU, id);
    event.SetEventObject(frame);
    frame->ProcessWindowEvent(event);
}
}
