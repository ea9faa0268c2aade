#pragma once

#include <string>
#include <vector>

#include <wx/log.h>

// Collects the log records written while it lives, in place of the normal
// log target.
class LogCapture : public wxLog
{
public:
    struct Record
    {
        wxLogLevel level;
        std::string text;
        std::string module;
        std::string function;
    };

    LogCapture() { m_previous = wxLog::SetActiveTarget(this); }
    ~LogCapture() override { wxLog::SetActiveTarget(m_previous); }

    std::vector<Record> records;

protected:
    void DoLogRecord(wxLogLevel level, const wxString& msg, const wxLogRecordInfo& info) override
    {
        records.push_back({level, msg.utf8_string(), info.component ? info.component : "",
                           info.func ? info.func : ""});
    }

private:
    wxLog* m_previous = nullptr;
};
