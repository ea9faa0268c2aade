#pragma once

#include <functional>

#include <wx/string.h>

// Opens a web address in the default browser, with the busy cursor while
// the browser starts. Every page the program opens goes through here.
void OpenInBrowser(const wxString& url);

// Opens the local donation page (donate.htm in the data folder).
void OpenDonationPage();

// Tests put a function in the browser's place; an empty one restores it.
// Returns the one it replaced.
using BrowserLauncher = std::function<void(const wxString& url)>;
BrowserLauncher SetBrowserLauncher(BrowserLauncher launcher);
