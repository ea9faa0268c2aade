#pragma once

#include <string>
#include <vector>

#include <wx/string.h>

#include "production/ProductionStore.h"

// One line of the production window's list of the last boards.
struct RecordRow
{
    wxString time;
    wxString serial;
    wxString result;
    wxString programmer;
    wxString reason;
};

// The last `count` boards of a run, newest first: of `boards` (as the store
// answers, oldest first), those of `station` with an id above `lastBefore`,
// the last id the store had when the run began.
std::vector<RecordRow> RecentRecords(const std::vector<StoredBoard>& boards, const std::string& station,
                                     int64_t lastBefore, size_t count);
