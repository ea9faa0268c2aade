#include "misc/Browser.h"

#include <wx/utils.h>

#include "misc/WebAddresses.h"

namespace
{
BrowserLauncher& Launcher()
{
    static BrowserLauncher launcher;
    return launcher;
}
}

void OpenInBrowser(const wxString& url)
{
    if (Launcher())
    {
        Launcher()(url);
        return;
    }
    wxBusyCursor busy;
    wxLaunchDefaultBrowser(url);
}

void OpenDonationPage() { OpenInBrowser(LocalPageURL("donate.htm")); }

BrowserLauncher SetBrowserLauncher(BrowserLauncher launcher)
{
    BrowserLauncher previous = std::move(Launcher());
    Launcher() = std::move(launcher);
    return previous;
}
