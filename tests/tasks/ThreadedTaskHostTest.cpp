// The host that carries a task's calls from its thread to the window's.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tasks/ThreadedTaskHost.h"

#include "RecordingHost.h"

namespace
{
using testing::ElementsAre;

// The window side: records what reaches it and on which thread.
class WindowHost : public RecordingHost
{
public:
    std::vector<std::thread::id> threads;
    std::vector<int> gaugeValues;
    std::vector<std::string> order; // lines and questions as they came

    void AddLine(LogKind kind, const wxString& text) override
    {
        threads.push_back(std::this_thread::get_id());
        order.push_back(text.utf8_string());
        RecordingHost::AddLine(kind, text);
    }
    void SetGaugeValue(int value) override
    {
        gaugeValues.push_back(value);
        RecordingHost::SetGaugeValue(value);
    }
    bool AskYesNo(const wxString& message, const wxString& caption) override
    {
        threads.push_back(std::this_thread::get_id());
        order.push_back("? " + message.utf8_string());
        return RecordingHost::AskYesNo(message, caption);
    }
    void ShowError(const wxString& message, const wxString& caption) override
    {
        threads.push_back(std::this_thread::get_id());
        order.push_back("! " + message.utf8_string());
        RecordingHost::ShowError(message, caption);
    }
};

// Runs the window's side until `done`; fails instead of hanging for ever.
void RunUntil(ThreadedTaskHost& host, const std::atomic<bool>& done)
{
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done && std::chrono::steady_clock::now() < giveUp)
    {
        host.RunPending();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    host.RunPending();
    ASSERT_TRUE(done) << "the task's thread never finished";
}
}

// Nothing reaches the window from the task's thread itself: everything
// waits for the window's thread, and comes in the order it was made. The
// gauge is drawn from its last value, not once per block.
TEST(ThreadedTaskHost, CallsReachTheWindowInOrderOnItsThread)
{
    WindowHost window;
    ThreadedTaskHost host(window);
    const std::thread::id windowThread = std::this_thread::get_id();
    bool finishedOnWindowThread = false;
    std::thread task([&] {
        host.AddLine(LogKind::Message, "Writing");
        host.SetStatus("Writing Flash Memory...");
        host.SetGaugeRange(1000);
        for (int block = 1; block <= 1000; ++block)
            host.SetGaugeValue(block);
        host.SetPercentText("100%");
        host.SetGaugeValue(0);
        host.AddBanner(LogKind::Success, "Done");
        host.EnableClose(true);
        host.RequestClose();
        host.Finish([&] { finishedOnWindowThread = std::this_thread::get_id() == windowThread; });
    });
    task.join();
    EXPECT_TRUE(window.lines.empty()) << "nothing before the window's thread takes it";

    host.RunPending();

    EXPECT_THAT(window.lines, ElementsAre("M Writing", "S Done"));
    for (const std::thread::id& thread : window.threads)
        EXPECT_EQ(thread, windowThread);
    EXPECT_EQ(window.status, "Writing Flash Memory...");
    EXPECT_EQ(window.gaugeRange, 1000);
    // The percent text came with the gauge as it was then.
    EXPECT_THAT(window.gaugeValues, ElementsAre(1000));
    EXPECT_EQ(window.percent, "100%");
    EXPECT_EQ(host.GaugeValue(), 0);
    EXPECT_TRUE(window.closeEnabled);
    EXPECT_TRUE(window.closeRequested);
    EXPECT_TRUE(finishedOnWindowThread);
}

// A question waits on the task's thread until the window's thread has asked
// it; what was logged before it is shown first.
TEST(ThreadedTaskHost, QuestionsAreAskedOnTheWindowsThreadWhileTheTaskWaits)
{
    WindowHost window;
    window.answers = {true, false};
    ThreadedTaskHost host(window);
    std::atomic<bool> done{false};
    std::vector<bool> answers;
    std::thread task([&] {
        host.AddLine(LogKind::Warning, "ATmega328P Not Found");
        answers.push_back(host.AskYesNo("Continue ?", "Confirm"));
        host.AddLine(LogKind::Warning, "Continuing with user's permission");
        // The window's own way of asking about a fuse (a Yes/No box).
        answers.push_back(host.ConfirmFuseRisk("Write anyway?", "reason"));
        host.ShowError("Task Failed ! Please Retry Again.", "Error");
        host.AddLine(LogKind::Message, "Thank you");
        done = true;
    });
    RunUntil(host, done);
    task.join();

    EXPECT_THAT(answers, ElementsAre(true, false));
    EXPECT_THAT(window.order, ElementsAre("ATmega328P Not Found", "? Continue ?", "Continuing with user's permission",
                                          "? Write anyway?", "! Task Failed ! Please Retry Again.", "Thank you"));
    EXPECT_THAT(window.questions, ElementsAre("Confirm: Continue ?", "Warning: Write anyway?"));
    for (const std::thread::id& thread : window.threads)
        EXPECT_EQ(thread, std::this_thread::get_id());
}

// A window that goes away during the run lets a waiting question go (No)
// and takes no more calls.
TEST(ThreadedTaskHost, DetachAnswersNoAndDropsTheCalls)
{
    WindowHost window;
    window.answers = {true};
    ThreadedTaskHost host(window);
    std::atomic<bool> asking{false};
    bool answer = true;
    std::thread task([&] {
        host.AddLine(LogKind::Message, "before");
        asking = true;
        answer = host.AskYesNo("Continue ?", "Confirm");
        host.AddLine(LogKind::Message, "after");
        host.Finish([&] { window.AddLine(LogKind::Message, "finished"); });
    });
    while (!asking)
        std::this_thread::yield();

    host.Detach();
    task.join();
    host.RunPending();

    EXPECT_FALSE(answer);
    EXPECT_TRUE(window.lines.empty());
    EXPECT_TRUE(window.questions.empty());
}
