#pragma once

#include <wx/app.h>
#include <wx/intl.h>

class NotifyWindow;
class PICProgFrm;
class wxSplashScreen;

// The application object: turns the stored language into a locale, shows
// the splash picture, then creates and shows the main window.
class PICProgFrmApp : public wxApp
{
public:
    bool OnInit() override;
    int OnExit() override;
    void OnInitCmdLine(wxCmdLineParser& parser) override;
    bool OnCmdLineParsed(wxCmdLineParser& parser) override;

    // The steps of OnInit, in their order.
    void InitLocale();
    static void RegisterImageHandlers();
    // The splash for "./Data/emulator.dll" (a PNG picture), or nullptr when
    // the picture cannot be read.
    static wxSplashScreen* ShowSplash();
    static PICProgFrm* CreateMainWindow();

private:
    wxLocale m_locale;
    int m_nLanguage = 0;
    NotifyWindow* m_pNotifyWindow = nullptr;
};
