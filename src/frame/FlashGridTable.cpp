#include "frame/FlashGridTable.h"

#include <cstring>

#include "frame/MemoryText.h"

void FlashGridTable::SetRowCount(int rows)
{
    const int current = GetNumberRows();
    if (rows == current || rows < 0)
        return;
    m_shown.resize(static_cast<size_t>(rows) * kBytesPerRow, 0xFF);
    if (rows > current)
        Notify(wxGRIDTABLE_NOTIFY_ROWS_APPENDED, rows - current, 0);
    else
        Notify(wxGRIDTABLE_NOTIFY_ROWS_DELETED, rows, current - rows);
}

void FlashGridTable::ShowImage(const uint8_t* image)
{
    if (!m_shown.empty())
        std::memcpy(m_shown.data(), image, m_shown.size());
    if (wxGrid* grid = GetView())
        grid->ForceRefresh();
}

int FlashGridTable::GetNumberRows() { return static_cast<int>(m_shown.size() / kBytesPerRow); }

int FlashGridTable::GetNumberCols() { return kColumns; }

wxString FlashGridTable::GetValue(int row, int col)
{
    return FlashWordText(&m_shown[static_cast<size_t>(row) * kBytesPerRow + 2 * col]);
}

// The flash grid is read-only.
void FlashGridTable::SetValue(int, int, const wxString&) {}

bool FlashGridTable::IsEmptyCell(int, int) { return false; }

wxString FlashGridTable::GetRowLabelValue(int row)
{
    return wxString::Format("%06X", row * kBytesPerRow);
}

wxString FlashGridTable::GetColLabelValue(int col)
{
    return wxString::Format("%02X - %02X", 2 * col, 2 * col + 1);
}

void FlashGridTable::Notify(int message, int position, int count)
{
    wxGrid* grid = GetView();
    if (!grid)
        return;
    wxGridTableMessage note(this, message, position, count);
    grid->ProcessTableMessage(note);
}
