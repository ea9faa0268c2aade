#pragma once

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
