#pragma once

#include <wx/filename.h>
#include <wx/string.h>

// Fixed web addresses the program opens in the default browser.
constexpr const char* kUSBaspHomePage = "https://www.fischl.de/usbasp/";
constexpr const char* kMakerHomePage = "https://www.halvane.example/";
constexpr const char* kMakerFanPage = "https://www.facebook.com/halvane.example";

// The file address of a page that ships in the working directory, given by
// its path below it ("Help/Help.htm").
inline wxString LocalPageURL(const wxString& relative)
{
    wxFileName page(relative);
    page.MakeAbsolute();
    return wxFileName::FileNameToURL(page);
}
