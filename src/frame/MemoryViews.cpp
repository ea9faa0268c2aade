#include "frame/DUZAvidFrm.h"

#include <algorithm>

#include <wx/grid.h>
#include <wx/panel.h>

#include "frame/MemoryText.h"

namespace
{
constexpr int kFlashColumns = 8;
constexpr int kEEPROMColumns = 9;
constexpr int kTextColumn = 8;

// At least `size` pixels, more when the label font needs them for `text`.
int FitLabel(wxGrid* grid, int size, const wxString& text)
{
    const wxFont font = grid->GetLabelFont();
    int width = 0;
    int height = 0;
    grid->GetTextExtent(text, &width, &height, nullptr, nullptr, &font);
    return std::max(size, width + 10);
}

void ApplyCommonSettings(wxGrid* grid, const wxString& widestColumnLabel)
{
    grid->SetDefaultColSize(FitLabel(grid, 50, widestColumnLabel));
    grid->SetDefaultRowSize(25);
    grid->SetRowLabelSize(FitLabel(grid, 50, "000000"));
    grid->SetColLabelSize(25);
    grid->DisableDragRowSize();
    grid->DisableDragColSize();
    grid->DisableDragColMove();
    grid->DisableDragGridSize();
    grid->DisableDragCell();
    grid->SetSelectionMode(wxGrid::wxGridSelectCells);
}

void LabelRows(wxGrid* grid, int first, int bytesPerRow)
{
    for (int row = first; row < grid->GetNumberRows(); ++row)
        grid->SetRowLabelValue(row, wxString::Format("%06X", row * bytesPerRow));
}

void FillFlashRows(wxGrid* grid, int first)
{
    for (int row = first; row < grid->GetNumberRows(); ++row)
        for (int col = 0; col < kFlashColumns; ++col)
            grid->SetCellValue(row, col, "FFFF");
}

// The grid gets exactly `rows` rows, appending to or deleting from its end.
void SetRowCount(wxGrid* grid, int rows)
{
    const int current = grid->GetNumberRows();
    if (rows > current)
        grid->AppendRows(rows - current);
    else if (rows < current)
        grid->DeleteRows(rows, current - rows);
}
}

void PICProgFrm::BuildFlashView(int words)
{
    wxGridUpdateLocker lock(WxFlashGrid);
    if (!WxFlashGrid->GetTable())
        WxFlashGrid->CreateGrid(5, kFlashColumns);
    ApplyCommonSettings(WxFlashGrid, "0E - 0F");
    WxFlashGrid->EnableEditing(false);
    SetRowCount(WxFlashGrid, words / 8);
    for (int col = 0; col < kFlashColumns; ++col)
        WxFlashGrid->SetColLabelValue(col, wxString::Format("%02X - %02X", 2 * col, 2 * col + 1));
    LabelRows(WxFlashGrid, 0, 16);
    FillFlashRows(WxFlashGrid, 0);
}

void PICProgFrm::BuildEEPROMView(int bytes)
{
    if (bytes == 0)
    {
        WxEEPROMPage->Enable(false);
        bytes = 256;
    }
    wxGridUpdateLocker lock(WxEEPROMGrid);
    if (!WxEEPROMGrid->GetTable())
        WxEEPROMGrid->CreateGrid(5, kEEPROMColumns);
    ApplyCommonSettings(WxEEPROMGrid, "00");
    WxEEPROMGrid->SetDefaultEditor(new wxGridCellTextEditor(8));
    SetRowCount(WxEEPROMGrid, bytes / 8);

    auto* textColumn = new wxGridCellAttr();
    textColumn->SetTextColour(wxColour(0, 128, 0));
    textColumn->SetFont(wxFont(12, wxFONTFAMILY_MODERN, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_BOLD,
                               false, "Lucida Console"));
    WxEEPROMGrid->SetColAttr(kTextColumn, textColumn);
    WxEEPROMGrid->SetColSize(kTextColumn, 120);

    for (int col = 0; col < kTextColumn; ++col)
        WxEEPROMGrid->SetColLabelValue(col, wxString::Format("%02X", col));
    WxEEPROMGrid->SetColLabelValue(kTextColumn, _("Text/ASCII View"));
    LabelRows(WxEEPROMGrid, 0, 8);
    RefreshEEPROMView();
}

void PICProgFrm::RefreshFlashView()
{
    wxGridUpdateLocker lock(WxFlashGrid);
    for (int row = 0; row < WxFlashGrid->GetNumberRows(); ++row)
        for (int col = 0; col < kFlashColumns; ++col)
            WxFlashGrid->SetCellValue(row, col, FlashWordText(&m_FlashImage[16 * row + 2 * col]));
}

void PICProgFrm::RefreshEEPROMView()
{
    wxGridUpdateLocker lock(WxEEPROMGrid);
    for (int row = 0; row < WxEEPROMGrid->GetNumberRows(); ++row)
    {
        const uint8_t* bytes = &m_EEPROMImage[8 * row];
        for (int col = 0; col < kTextColumn; ++col)
            WxEEPROMGrid->SetCellValue(row, col, wxString::Format("%02X", bytes[col]));
        WxEEPROMGrid->SetCellValue(row, kTextColumn, EEPROMRowText(bytes));
    }
}

void PICProgFrm::ResizeViews(const CAVRChip& chip)
{
    {
        wxGridUpdateLocker lock(WxFlashGrid);
        const int rows = WxFlashGrid->GetNumberRows();
        const long d = static_cast<long>(chip.m_nFlashSize) - 16L * rows;
        if (d < 0)
            WxFlashGrid->DeleteRows(rows + static_cast<int>(d / 16), static_cast<int>(-d / 16));
        else if (d > 15)
        {
            WxFlashGrid->AppendRows(static_cast<int>(d / 16));
            LabelRows(WxFlashGrid, rows, 16);
            FillFlashRows(WxFlashGrid, rows);
        }
    }

    if (chip.m_nEEPROMSize == 0)
    {
        WxEEPROMPage->Enable(false);
        return;
    }
    {
        wxGridUpdateLocker lock(WxEEPROMGrid);
        const int rows = WxEEPROMGrid->GetNumberRows();
        const long e = (static_cast<long>(chip.m_nEEPROMSize) - 8L * rows) / 8;
        if (e < 0)
            WxEEPROMGrid->DeleteRows(rows + static_cast<int>(e), static_cast<int>(-e));
        else if (e > 0)
        {
            WxEEPROMGrid->AppendRows(static_cast<int>(e));
            LabelRows(WxEEPROMGrid, rows, 8);
            for (int row = rows; row < WxEEPROMGrid->GetNumberRows(); ++row)
                for (int col = 0; col < kTextColumn; ++col)
                    WxEEPROMGrid->SetCellValue(row, col, "FF");
        }
    }
    WxEEPROMPage->Enable(true);
}

// Editing of the EEPROM cells comes with the memory views' editing rules.
void PICProgFrm::OnGridCellChange(wxGridEvent& event) { event.Skip(); }
