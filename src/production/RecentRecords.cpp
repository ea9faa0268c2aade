#include "production/RecentRecords.h"

#include <wx/intl.h>

std::vector<RecordRow> RecentRecords(const std::vector<StoredBoard>& boards, const std::string& station,
                                     int64_t lastBefore, size_t count)
{
    std::vector<RecordRow> rows;
    for (auto board = boards.rbegin(); board != boards.rend() && rows.size() < count; ++board)
    {
        if (board->id <= lastBefore || board->station != station)
            continue;
        RecordRow row;
        row.time = wxString::FromUTF8(board->time);
        if (!board->serialText.empty())
            row.serial = wxString::FromUTF8(board->serialText);
        else if (board->serial)
            row.serial = wxString::Format("%u", *board->serial);
        row.result = wxString::FromUTF8(board->result);
        if (board->spoilt)
            row.result = wxString::Format(_("%s (number spoilt)"), row.result);
        row.programmer = wxString::FromUTF8(board->programmerPort);
        row.reason = wxString::FromUTF8(board->reason);
        rows.push_back(row);
    }
    return rows;
}
