#include "frame/AppealCounters.h"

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

wxString CountersStatusText(int32_t chipsBurnt, int32_t runCount, int32_t popupFreq)
{
    return wxString::Format(_("N:%06d RC:%d F:%d"), chipsBurnt, runCount, popupFreq);
}
