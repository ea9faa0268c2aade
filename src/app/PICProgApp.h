#pragma once

#include <wx/app.h>
#include <wx/intl.h>
#include <wx/weakref.h>

#include "misc/Notifications.h"
#include "misc/NotifyWindow.h"

class PICProgFrm;
class wxSplashScreen;

// The application object: turns the stored language into a locale, shows
// the splash picture, then creates and shows the main window and the
// notification popup.
class PICProgFrmApp : public wxApp, public Notifications
{
public:
    bool OnInit() override;
    int OnExit() override;
    void OnInitCmdLine(wxCmdLineParser& parser) override;
    bool OnCmdLineParsed(wxCmdLineParser& parser) override;

    // The steps of OnInit, in their order.
    // Makes the data folder the working folder (see FindDataFolder), `named`
    // when given (--data); says so on standard error when it is not the
    // installed one. False, with the folder unchanged and the reason in
    // `error`, when there is none.
    static bool EnterDataFolder(const wxString& named = wxString(), wxString* error = nullptr);
    void InitLocale();
    static void RegisterImageHandlers();
    // The splash for "./Data/emulator.dll" (a PNG picture), or nullptr when
    // the picture cannot be read.
    static wxSplashScreen* ShowSplash();
    static PICProgFrm* CreateMainWindow();
    // The hidden notification popup, owned by the main window.
    void CreateNotifyWindow(PICProgFrm* mainWindow);

    // The file named on the command line, opened once the main window is
    // shown; empty when none was named.
    const wxString& StartFile() const { return m_strStartFile; }

    // Shows a short message in the notification popup.
    void ShowNotification(const wxString& text) override;
    NotifyWindow* GetNotifyWindow() const { return m_pNotifyWindow; }

private:
    wxLocale m_locale;
    int m_nLanguage = 0;
    // Cleared by itself when the popup goes with the main window.
    wxWeakRef<NotifyWindow> m_pNotifyWindow;
    wxString m_strStartFile;
    // The working folder the program was started in, before it enters its
    // data folder; empty until then (the current folder counts).
    wxString m_strCallerFolder;
};
