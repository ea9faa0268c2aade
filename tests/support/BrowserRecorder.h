#pragma once

#include <vector>

#include <wx/string.h>

#include "misc/Browser.h"

namespace testenv
{
// Stands in for the web browser while it lives and keeps every address the
// program asked it to open.
class BrowserRecorder
{
public:
    BrowserRecorder()
    {
        m_previous = SetBrowserLauncher([this](const wxString& url) { opened.push_back(url); });
    }
    ~BrowserRecorder() { SetBrowserLauncher(m_previous); }
    BrowserRecorder(const BrowserRecorder&) = delete;
    BrowserRecorder& operator=(const BrowserRecorder&) = delete;

    std::vector<wxString> opened;

private:
    BrowserLauncher m_previous;
};
}
