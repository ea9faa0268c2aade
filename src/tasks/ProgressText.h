#pragma once

#include <functional>
#include <vector>

#include <wx/datetime.h>
#include <wx/string.h>

// Texts of the progress window that follow rules of their own.

// One more second of elapsed time; 60 seconds carry into a minute.
void AdvanceElapsedTime(int& minutes, int& seconds);

// "Time Elapsed: 01 MIN & 05 SEC" (translated).
wxString ElapsedTimeText(int minutes, int seconds);

// The gauge's fill as "%02d %%", truncated toward zero; a range of 0 gives 0.
wxString PercentText(int value, int range);

// The time column of a log line: 12-hour clock with AM or PM.
wxString LogTimeText(const wxDateTime& time);

// One row of a log line that is too wide for the log's text column.
struct LogRow
{
    wxString text;
    // The row goes on the one above it after a blank (a word break) or
    // directly (a word too long for a row of its own).
    bool afterBlank = false;
};

// Breaks a log line into rows no wider than `width` by `measure`, at blanks
// where it can, inside a word only when the word alone is too wide; at least
// one row, also for an empty text.
std::vector<LogRow> WrapLogText(const wxString& text, int width, const std::function<int(const wxString&)>& measure);
