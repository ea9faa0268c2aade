#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include <wx/string.h>

#include "misc/HttpGet.h"

// The donors list fetched on a thread of its own, so the window that shows
// it keeps working; the window asks Poll() on a timer what has happened.
// Dropping or cancelling the download never waits for the thread: a host
// lookup that hangs is left to finish by itself.
class DonorsDownload
{
public:
    enum class Stage
    {
        Connecting,
        Connected,
        Receiving,
        // The list arrived and decoded: List() holds it.
        Succeeded,
        // Unreachable, refused, timed out, not 200, too large, not a list.
        Failed,
    };

    DonorsDownload(std::string host, int port, HttpLimits limits = HttpLimits());
    ~DonorsDownload();
    DonorsDownload(const DonorsDownload&) = delete;
    DonorsDownload& operator=(const DonorsDownload&) = delete;

    // The stage reached so far. Past the overall limit (plus a little for
    // the thread to notice), a download still running counts as failed.
    Stage Poll();
    // The furthest of Connecting, Connected and Receiving the download got
    // to, also after it failed.
    Stage Reached() const;
    // The decoded list once Poll() said Succeeded.
    const wxString& List() const { return m_list; }
    // Why it failed, for the log.
    const std::string& Error() const { return m_error; }
    void Cancel();

private:
    struct Shared;
    std::shared_ptr<Shared> m_shared;
    std::chrono::steady_clock::time_point m_giveUpAt;
    std::optional<Stage> m_final;
    wxString m_list;
    std::string m_error;
};
