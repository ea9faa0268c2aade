#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <vector>

#include "tasks/TaskHost.h"

// The host of a task that runs on a thread of its own while its window stays
// with the GUI thread, so the window never waits for the USB.
//
// The task's calls are kept in order and carried out on the GUI thread by
// RunPending(), which the window calls a few dozen times a second. The gauge
// value is only stored: a task sets it after every block, and the window
// draws the latest one when it redraws. Questions and the error box are
// asked through the same queue while the task's thread waits for the answer.
// Sleep is a real sleep of the task's thread; Yield has nothing to do.
class ThreadedTaskHost : public TaskHost
{
public:
    // `window` is only called on the thread that calls RunPending(). `wake`
    // is called on the task's thread when a call arrives and none is waiting:
    // the window may take it at once instead of at its next regular turn.
    explicit ThreadedTaskHost(TaskHost& window, std::function<void()> wake = {})
        : m_window(window), m_wake(std::move(wake))
    {
    }

    // Called by the task's thread.
    void AddLine(LogKind kind, const wxString& text) override;
    void AddBanner(LogKind kind, const wxString& text) override;
    void SetStatus(const wxString& text) override;
    void SetGaugeRange(int range) override;
    void SetGaugeValue(int value) override { m_nGaugeValue = value; }
    void SetPercentText(const wxString& text) override;
    void EnableSkip(bool enable) override;
    void EnableAbort(bool enable) override;
    void EnableClose(bool enable) override;
    void StopTaskTimer() override;
    void StopElapsedTimer() override;
    void RequestClose() override;
    bool AskYesNo(const wxString& message, const wxString& caption) override;
    bool ConfirmFuseRisk(const wxString& question, const wxString& reason) override;
    bool ConfirmGoOnWithout(const wxString& question) override;
    void ShowError(const wxString& message, const wxString& caption) override;
    // The task's thread is done: `finished` runs on the GUI thread after
    // every call made before it.
    void Finish(std::function<void()> finished);

    // Called by the GUI thread. Carries out the calls made so far, in order.
    // A box opened by one of them runs the event loop, which may call this
    // again: that call returns at once and the rest waits for the box.
    void RunPending();
    // The last value the task gave the gauge.
    int GaugeValue() const { return m_nGaugeValue; }
    // The window goes away before the task has ended: from now on its
    // questions are answered No and its other calls are dropped.
    void Detach();

private:
    void Post(std::function<void(TaskHost&)> call);
    // With m_mutex held: queues the call and wakes the window for the first.
    void Queue(std::function<void()> call);
    // Runs `question` on the GUI thread and waits for its answer.
    bool Ask(std::function<bool(TaskHost&)> question);

    TaskHost& m_window;
    const std::function<void()> m_wake;
    std::mutex m_mutex;
    std::condition_variable m_answered;
    std::vector<std::function<void()>> m_pending;
    bool m_bDetached = false;
    // GUI thread only.
    bool m_bRunning = false;
    std::atomic<int> m_nGaugeValue{0};
};
