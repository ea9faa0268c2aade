#include "app/PICProgApp.h"

#include "app/MenuPictures.h"

#include <cstdio>

#include <wx/cmdline.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/splash.h>
#include <wx/utils.h>

#include "app/ScreenshotTour.h"
#include "frame/DUZAvidFrm.h"
#include "misc/DataFolder.h"
#include "misc/MessageBoxCaption.h"
#include "misc/NotifyWindow.h"
#include "settings/LanguageInit.h"
#include "settings/Settings.h"

bool PICProgFrmApp::OnInit()
{
    PrepareScreenshotTourIfAsked();
    // A file named on the command line is relative to where the user was.
    m_strCallerFolder = wxGetCwd();
    // Everything below reads its files relative to the working folder, so
    // a start from a launcher or another folder works too. Without its data
    // the program does not start: the files of the folder it was started in
    // are no stand-in.
    wxString named, error;
    if (!DataFolderArgument(argv.GetArguments(), named, error) || !EnterDataFolder(named, &error))
    {
        std::fprintf(stderr, "vornix-avr: %s\n", static_cast<const char*>(error.utf8_str()));
        return false;
    }
    InitLocale();
    RegisterImageHandlers();
    KeepMessageBoxCaptions();
    ShowSplash();
    wxYield();
    // The splash stays alone on the screen for a moment; it closes itself.
    wxMilliSleep(3500);

    EnableMenuPictures();
    PICProgFrm* frame = CreateMainWindow();
    if (!frame->DataFilesValid())
    {
        // Its boxes have been shown; the window goes unshown and the
        // program ends with a failure status.
        frame->Destroy();
        return false;
    }
    SetTopWindow(frame);
    frame->Show(true);
    CreateNotifyWindow(frame);

    // One optional file; anything else gets the usual usage error, and the
    // program starts all the same.
    wxApp::OnInit();
    if (!m_strStartFile.empty())
        frame->OpenOutsideFile(m_strStartFile);

    StartScreenshotTourIfAsked(frame);
    return true;
}

// Leaves the global configuration object alone; the settings are written
// after this, at process shutdown.
int PICProgFrmApp::OnExit() { return 0; }

// One optional file to open and the data folder, not even the default help
// switch. The data folder is taken from the arguments before the parser runs.
void PICProgFrmApp::OnInitCmdLine(wxCmdLineParser& parser)
{
    parser.AddLongOption("data", _("the data folder to use instead of the installed one"), wxCMD_LINE_VAL_STRING);
    parser.AddParam(_("FILE"), wxCMD_LINE_VAL_STRING, wxCMD_LINE_PARAM_OPTIONAL);
}

bool PICProgFrmApp::OnCmdLineParsed(wxCmdLineParser& parser)
{
    m_strStartFile.clear();
    if (parser.GetParamCount() > 0)
    {
        wxFileName file(parser.GetParam(0));
        file.MakeAbsolute(m_strCallerFolder);
        m_strStartFile = file.GetFullPath();
    }
    return true;
}

bool PICProgFrmApp::EnterDataFolder(const wxString& named, wxString* error)
{
    DataFolder folder;
    wxString reason;
    if (!FindDataFolder(named, VORNIX_INSTALLED_DATA, folder, reason))
    {
        if (error)
            *error = reason;
        return false;
    }
    if (!wxSetWorkingDirectory(folder.path))
    {
        if (error)
            *error = "cannot enter the data folder " + folder.path;
        return false;
    }
    const wxString note = DataFolderNote("vornix-avr", folder);
    if (!note.empty())
        std::fprintf(stderr, "%s\n", static_cast<const char*>(note.utf8_str()));
    return true;
}

void PICProgFrmApp::InitLocale() { InitLanguage(m_locale, g_Settings.Language, &m_nLanguage); }

void PICProgFrmApp::RegisterImageHandlers() { wxInitAllImageHandlers(); }

wxSplashScreen* PICProgFrmApp::ShowSplash()
{
    wxImage picture;
    {
        // A missing splash is not worth a message.
        wxLogNull quiet;
        if (!picture.LoadFile("./Data/emulator.dll", wxBITMAP_TYPE_PNG))
            return nullptr;
    }
    return new wxSplashScreen(wxBitmap(picture), wxSPLASH_CENTRE_ON_SCREEN | wxSPLASH_TIMEOUT,
                              4000, nullptr, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                              wxSIMPLE_BORDER | wxFRAME_NO_TASKBAR | wxSTAY_ON_TOP);
}

PICProgFrm* PICProgFrmApp::CreateMainWindow()
{
    return new PICProgFrm(nullptr, 1, "PIC Programmer", wxDefaultPosition, wxDefaultSize,
                          wxDEFAULT_FRAME_STYLE & ~wxCLIP_CHILDREN);
}

void PICProgFrmApp::CreateNotifyWindow(PICProgFrm* mainWindow)
{
    m_pNotifyWindow = new NotifyWindow(mainWindow, -1, _("Notification"), wxDefaultPosition,
                                       wxDefaultSize,
                                       wxBORDER_NONE | wxSTAY_ON_TOP | wxFRAME_NO_TASKBAR);
}

void PICProgFrmApp::ShowNotification(const wxString& text)
{
    if (m_pNotifyWindow)
        m_pNotifyWindow->ShowMessage(text);
}
