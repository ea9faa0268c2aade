#include "ConsoleHost.h"

#include <cstdint>
#include <string>

#include <wx/utils.h>

#include "chips/AVRChip.h"
#include "tasks/TaskRequest.h"

namespace
{
const int kBarWidth = 30;
}

ConsoleHost::ConsoleHost(TaskRequest& request, bool force, bool forceFuses, bool quiet, std::FILE* out,
                         bool progressBar)
    : m_request(request), m_bForce(force), m_bForceFuses(forceFuses), m_bQuiet(quiet), m_out(out), m_bProgressBar(progressBar && !quiet)
{
}

ConsoleHost::~ConsoleHost()
{
    ClearBar();
}

void ConsoleHost::AddLine(LogKind kind, const wxString& text)
{
    if (kind == LogKind::Error && m_strFirstError.empty())
        m_strFirstError = text;
    if (m_bQuiet)
        return;
    ClearBar();
    std::fprintf(m_out, "%s\n", static_cast<const char*>(text.utf8_str()));
    std::fflush(m_out);
    DrawBar();
}

void ConsoleHost::SetStatus(const wxString& text)
{
    m_strStatus = text;
    m_nDrawnPercent = -1;
    DrawBar();
}

void ConsoleHost::SetGaugeRange(int range)
{
    m_nRange = range;
    DrawBar();
}

void ConsoleHost::SetGaugeValue(int value)
{
    m_nValue = value;
    DrawBar();
}

void ConsoleHost::Yield()
{
    if (m_interrupt.Stopped())
        m_request.m_bAbort = true;
}

void ConsoleHost::Sleep(int milliseconds)
{
    wxMilliSleep(milliseconds);
}

bool ConsoleHost::AskYesNo(const wxString& message, const wxString&)
{
    if (!m_bForce)
        m_bChipRefused = true;
    AddLine(LogKind::Message, message + (m_bForce ? " yes (--force)" : " no (use --force to go on)"));
    return m_bForce;
}

// The task has logged the reasons; the request holds them all.
bool ConsoleHost::ConfirmFuseRisk(const wxString&, const wxString&)
{
    if (!m_bForceFuses)
        m_strFuseRefusal = "not written: " + m_request.m_strFuseRisks + " (--force-fuses writes it anyway)";
    return m_bForceFuses;
}

wxString ConsoleHost::FailureReason() const
{
    if (!m_strFuseRefusal.empty())
        return m_strFuseRefusal;
    if (m_bChipRefused)
        return wxString::Format("%s does not match the chip's signature (use --force to go on)",
                                m_request.m_pChip ? m_request.m_pChip->m_strName : wxString());
    if (!m_strFirstError.empty())
        return m_strFirstError;
    return "the task failed";
}

bool ConsoleHost::Interrupted() const
{
    return m_interrupt.Stopped();
}

// The bar is drawn in place on the terminal line below the log while a step
// is under way, and redrawn only when its percentage or the status changes.
void ConsoleHost::DrawBar()
{
    if (!m_bProgressBar || m_nRange <= 0)
        return;
    const int value = m_nValue < 0 ? 0 : (m_nValue > m_nRange ? m_nRange : m_nValue);
    const int percent = static_cast<int>(int64_t(value) * 100 / m_nRange);
    if (percent >= 100)
    {
        // A finished step leaves no bar behind between the log lines.
        ClearBar();
        return;
    }
    if (m_bBarShown && percent == m_nDrawnPercent)
        return;
    const int filled = percent * kBarWidth / 100;
    std::fprintf(m_out, "\r\033[K[%s%s] %3d%% %s", std::string(filled, '#').c_str(),
                 std::string(kBarWidth - filled, '.').c_str(), percent,
                 static_cast<const char*>(m_strStatus.utf8_str()));
    std::fflush(m_out);
    m_nDrawnPercent = percent;
    m_bBarShown = true;
}

void ConsoleHost::ClearBar()
{
    if (!m_bBarShown)
        return;
    std::fputs("\r\033[K", m_out);
    std::fflush(m_out);
    m_bBarShown = false;
}
