#include "frame/AppealCounters.h"

#include <limits>

#include <wx/intl.h>

namespace
{
struct PopupFreqStep
{
    int32_t chipsBurnt;
    int32_t popupFreq;
};

// The more chips programmed, the more often the appeal comes.
constexpr PopupFreqStep kSteps[] = {{25, 5}, {50, 3}, {100, 2}};
}

std::optional<int32_t> PopupFreqStepAt(int32_t chipsBurnt)
{
    for (const PopupFreqStep& step : kSteps)
    {
        if (step.chipsBurnt == chipsBurnt)
            return step.popupFreq;
    }
    return std::nullopt;
}

bool RunCountNeedsReset(int32_t runCount, int32_t popupFreq)
{
    return static_cast<uint32_t>(runCount) > static_cast<uint32_t>(popupFreq);
}

int32_t IncrementedCounter(int32_t counter)
{
    return counter == std::numeric_limits<int32_t>::max() ? counter : counter + 1;
}

wxString CountersStatusText(int32_t chipsBurnt, int32_t runCount, int32_t popupFreq)
{
    return wxString::Format(_("N:%06d RC:%d F:%d"), chipsBurnt, runCount, popupFreq);
}
