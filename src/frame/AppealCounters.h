#pragma once

#include <cstdint>
#include <optional>

#include <wx/string.h>

// Counters of the donation appeal that the main window keeps between runs.
constexpr const char* kChipsBurntKey = "/State/ChipsBurnt";
constexpr const char* kRunCountKey = "/State/RunCount";
constexpr const char* kPopupFreqKey = "/State/PopupFreq";
constexpr int32_t kDefaultPopupFreq = 999;

// The appeal interval a burnt-chip count switches to, when the count is
// exactly one of the steps; nothing otherwise. A step also restarts the
// start counter.
std::optional<int32_t> PopupFreqStepAt(int32_t chipsBurnt);

// A stored start counter beyond the interval (compared as unsigned, so a
// negative one is beyond too) would never meet it again: it starts over.
bool RunCountNeedsReset(int32_t runCount, int32_t popupFreq);

// One more, but never past the largest value: a counter that has gone that
// far stays there.
int32_t IncrementedCounter(int32_t counter);

// Status bar text of the counters.
wxString CountersStatusText(int32_t chipsBurnt, int32_t runCount, int32_t popupFreq);
