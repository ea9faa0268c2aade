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

std::vector<LogRow> WrapLogText(const wxString& text, int width, const std::function<int(const wxString&)>& measure)
{
    std::vector<LogRow> rows;
    size_t start = 0;
    bool afterBlank = false;
    for (;;)
    {
        const wxString rest = text.substr(start);
        if (rest.empty() || measure(rest) <= width)
        {
            rows.push_back({rest, afterBlank});
            return rows;
        }
        // The longest part that fits and ends before a blank; the blank
        // itself is the break.
        size_t cut = wxString::npos;
        for (size_t blank = text.find(' ', start);
             blank != wxString::npos && measure(text.substr(start, blank - start)) <= width;
             blank = text.find(' ', blank + 1))
            cut = blank;
        if (cut != wxString::npos && cut > start)
        {
            rows.push_back({text.substr(start, cut - start), afterBlank});
            start = cut + 1;
            afterBlank = true;
            continue;
        }
        // A word wider than a row: as much of it as fits, at least one letter.
        size_t fits = 1;
        while (start + fits < text.length() && measure(text.substr(start, fits + 1)) <= width)
            ++fits;
        rows.push_back({text.substr(start, fits), afterBlank});
        start += fits;
        afterBlank = false;
    }
}
