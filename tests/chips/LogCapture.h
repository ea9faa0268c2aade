#pragma once

#include <vector>

#include <wx/log.h>

// Collects the log records written while it exists, in place of the normal
// log target.
class LogCapture : public wxLog
{
public:
    struct Record
    {
        wxLogLevel level;
        wxString text;
    };

    LogCapture() : m_previous(wxLog::SetActiveTarget(this)) {}
    ~LogCapture() override { wxLog::SetActiveTarget(m_previous); }

    const std::vector<Record>& Records() const { return m_records; }

protected:
    void DoLogRecord(wxLogLevel level, const wxString& text, const wxLogRecordInfo&) override
    {
        m_records.push_back({level, text});
    }

private:
    wxLog* m_previous;
    std::vector<Record> m_records;
};
