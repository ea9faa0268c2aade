#include "tasks/ThreadedTaskHost.h"

#include <algorithm>
#include <memory>

void ThreadedTaskHost::Queue(std::function<void()> call)
{
    m_pending.push_back(std::move(call));
    // Under the lock, so no wake comes after Detach() has returned.
    if (m_pending.size() == 1 && m_wake)
        m_wake();
}

void ThreadedTaskHost::Post(std::function<void(TaskHost&)> call)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_bDetached)
        return;
    Queue([this, call = std::move(call)] { call(m_window); });
}

bool ThreadedTaskHost::Ask(std::function<bool(TaskHost&)> question)
{
    struct Answer
    {
        bool given = false;
        bool yes = false;
    };
    // Shared with the call in the queue, which may outlive a detached wait.
    auto answer = std::make_shared<Answer>();
    std::unique_lock<std::mutex> lock(m_mutex);
    if (m_bDetached)
        return false;
    Queue([this, question = std::move(question), answer] {
        const bool yes = question(m_window);
        std::lock_guard<std::mutex> guard(m_mutex);
        answer->yes = yes;
        answer->given = true;
        m_answered.notify_all();
    });
    m_answered.wait(lock, [&] { return answer->given || m_bDetached; });
    return answer->given && answer->yes;
}

void ThreadedTaskHost::AddLine(LogKind kind, const wxString& text)
{
    Post([kind, text](TaskHost& w) { w.AddLine(kind, text); });
}

void ThreadedTaskHost::AddBanner(LogKind kind, const wxString& text)
{
    Post([kind, text](TaskHost& w) { w.AddBanner(kind, text); });
}

void ThreadedTaskHost::SetStatus(const wxString& text)
{
    Post([text](TaskHost& w) { w.SetStatus(text); });
}

void ThreadedTaskHost::SetGaugeRange(int range)
{
    // A value of the step before is no value of this one.
    m_nGaugeValue = std::min(m_nGaugeValue.load(), range);
    Post([range](TaskHost& w) { w.SetGaugeRange(range); });
}

void ThreadedTaskHost::SetPercentText(const wxString& text)
{
    // The text is about the gauge as it is now, not as it is drawn later.
    const int value = m_nGaugeValue;
    Post([value, text](TaskHost& w) {
        w.SetGaugeValue(value);
        w.SetPercentText(text);
    });
}

void ThreadedTaskHost::EnableSkip(bool enable)
{
    Post([enable](TaskHost& w) { w.EnableSkip(enable); });
}

void ThreadedTaskHost::EnableAbort(bool enable)
{
    Post([enable](TaskHost& w) { w.EnableAbort(enable); });
}

void ThreadedTaskHost::EnableClose(bool enable)
{
    Post([enable](TaskHost& w) { w.EnableClose(enable); });
}

void ThreadedTaskHost::StopTaskTimer()
{
    Post([](TaskHost& w) { w.StopTaskTimer(); });
}

void ThreadedTaskHost::StopElapsedTimer()
{
    Post([](TaskHost& w) { w.StopElapsedTimer(); });
}

void ThreadedTaskHost::RequestClose()
{
    Post([](TaskHost& w) { w.RequestClose(); });
}

bool ThreadedTaskHost::AskYesNo(const wxString& message, const wxString& caption)
{
    return Ask([message, caption](TaskHost& w) { return w.AskYesNo(message, caption); });
}

bool ThreadedTaskHost::ConfirmFuseRisk(const wxString& question, const wxString& reason)
{
    return Ask([question, reason](TaskHost& w) { return w.ConfirmFuseRisk(question, reason); });
}

bool ThreadedTaskHost::ConfirmGoOnWithout(const wxString& question)
{
    return Ask([question](TaskHost& w) { return w.ConfirmGoOnWithout(question); });
}

void ThreadedTaskHost::ShowError(const wxString& message, const wxString& caption)
{
    Ask([message, caption](TaskHost& w) {
        w.ShowError(message, caption);
        return true;
    });
}

void ThreadedTaskHost::Finish(std::function<void()> finished)
{
    Post([finished = std::move(finished)](TaskHost&) { finished(); });
}

void ThreadedTaskHost::RunPending()
{
    if (m_bRunning)
        return;
    m_bRunning = true;
    // What has come so far; what comes meanwhile waits for the next call, so
    // one call never runs for long.
    std::vector<std::function<void()>> calls;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        calls.swap(m_pending);
    }
    for (const auto& call : calls)
        call();
    m_bRunning = false;
}

void ThreadedTaskHost::Detach()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_bDetached = true;
    m_pending.clear();
    m_answered.notify_all();
}
