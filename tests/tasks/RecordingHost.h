#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "tasks/TaskHost.h"

// A task host without windows: records what the task shows, answers its
// questions from a list and lets a test act (Abort, Skip) at each yield.
class RecordingHost : public TaskHost
{
public:
    // Log lines as "E text", "S text", "W text" or "M text".
    std::vector<std::string> lines;
    std::vector<std::string> statuses;
    std::string status;
    int gaugeRange = 0;
    int gaugeValue = 0;
    std::string percent;
    bool skipEnabled = false;
    bool skipEnabledAtPowerOff = false;
    bool abortEnabled = true;
    bool closeEnabled = false;
    bool taskTimerStopped = false;
    bool elapsedTimerStopped = false;
    bool closeRequested = false;
    int yields = 0;
    int sleptMs = 0;
    std::deque<bool> answers; // Yes/No answers, in order
    std::vector<std::string> questions;
    std::vector<std::string> errorBoxes; // "caption: message"
    std::function<void()> onYield;

    void AddLine(LogKind kind, const wxString& text) override
    {
        static const char kinds[] = {'E', 'S', 'W', 'M'};
        if (text == "Powering Off ...")
            skipEnabledAtPowerOff = skipEnabled;
        lines.push_back(std::string(1, kinds[static_cast<int>(kind)]) + " " + text.utf8_string());
    }
    void SetStatus(const wxString& text) override
    {
        status = text.utf8_string();
        statuses.push_back(status);
    }
    void SetGaugeRange(int range) override { gaugeRange = range; }
    void SetGaugeValue(int value) override { gaugeValue = value; }
    void SetPercentText(const wxString& text) override { percent = text.utf8_string(); }
    void EnableSkip(bool enable) override { skipEnabled = enable; }
    void EnableAbort(bool enable) override { abortEnabled = enable; }
    void EnableClose(bool enable) override { closeEnabled = enable; }
    void StopTaskTimer() override { taskTimerStopped = true; }
    void StopElapsedTimer() override { elapsedTimerStopped = true; }
    void RequestClose() override { closeRequested = true; }
    void Yield() override
    {
        ++yields;
        if (onYield)
            onYield();
    }
    void Sleep(int milliseconds) override { sleptMs += milliseconds; }
    bool AskYesNo(const wxString& message, const wxString& caption) override
    {
        questions.push_back(caption.utf8_string() + ": " + message.utf8_string());
        if (answers.empty())
            return false;
        const bool answer = answers.front();
        answers.pop_front();
        return answer;
    }
    // Recorded and answered with the other questions.
    bool ConfirmGoOnWithout(const wxString& question) override { return AskYesNo(question, "Go on"); }
    void ShowError(const wxString& message, const wxString& caption) override
    {
        errorBoxes.push_back(caption.utf8_string() + ": " + message.utf8_string());
    }
};
