#include "tasks/ProgressText.h"

#include <wx/intl.h>

void AdvanceElapsedTime(int& minutes, int& seconds)
{
    if (++seconds == 60)
    {
        seconds = 0;
        ++minutes;
    }
}

wxString ElapsedTimeText(int minutes, int seconds)
{
    return wxString::Format(_("Time Elapsed: %02d MIN & %02d SEC"), minutes, seconds);
}

wxString PercentText(int value, int range)
{
    const int percent = range == 0 ? 0 : static_cast<int>(static_cast<double>(value) / range * 100.0);
    return wxString::Format("%02d %%", percent);
}

wxString LogTimeText(const wxDateTime& time)
{
    return time.Format("%I:%M:%S %p");
}
