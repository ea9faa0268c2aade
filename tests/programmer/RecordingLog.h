#pragma once

#include <string>
#include <vector>

#include <wx/log.h>

// Collects the log records written while it is alive.
class RecordingLog : public wxLog
{
public:
    struct Record
    {
        wxLogLevel level;
        std::string text;
        std::string function;
        std::string component;
    };

    RecordingLog() : m_previous(wxLog::SetActiveTarget(this)) {}
    ~RecordingLog() override { wxLog::SetActiveTarget(m_previous); }

    std::vector<Record> records;

protected:
    void DoLogRecord(wxLogLevel level, const wxString& msg, const wxLogRecordInfo& info) override
    {
        records.push_back({level, msg.utf8_string(), info.func ? info.func : "",
                           info.component ? info.component : ""});
    }

private:
    wxLog* m_previous;
};
