#include "frame/DUZAvidFrm.h"

#include <algorithm>

#include <wx/grid.h>
#include <wx/msgdlg.h>
#include <wx/panel.h>

#include "frame/FlashGridTable.h"
#include "frame/MemoryText.h"
#include "tasks/TaskRequest.h"

namespace
{
constexpr int kEEPROMColumns = 9;
constexpr int kTextColumn = 8;
constexpr int kEEPROMBytesPerRow = 8;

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

// A chip record larger than the images gets no more rows than they hold, so
// no refresh or edit reaches past them.
uint32_t FlashBytesShown(uint32_t size) { return std::min(size, FLASH_IMAGE_SIZE); }
uint32_t EEPROMBytesShown(uint32_t size) { return std::min(size, EEPROM_IMAGE_SIZE); }

// Draws the text column with its control characters made visible.
class EEPROMTextRenderer : public wxGridCellStringRenderer
{
public:
    void Draw(wxGrid& grid, wxGridCellAttr& attr, wxDC& dc, const wxRect& rect, int row, int col,
              bool isSelected) override
    {
        wxGridCellRenderer::Draw(grid, attr, dc, rect, row, col, isSelected);
        SetTextColoursAndFont(grid, attr, dc, isSelected);
        wxRect inside = rect;
        inside.Inflate(-1);
        grid.DrawTextRectangle(dc, EEPROMTextShown(grid.GetCellValue(row, col)), inside, attr);
    }

    wxGridCellRenderer* Clone() const override { return new EEPROMTextRenderer; }
};

FlashGridTable* FlashTable(wxGrid* grid) { return static_cast<FlashGridTable*>(grid->GetTable()); }

void LabelEEPROMRows(wxGrid* grid, int first)
{
    for (int row = first; row < grid->GetNumberRows(); ++row)
        grid->SetRowLabelValue(row, wxString::Format("%06X", row * kEEPROMBytesPerRow));
}

wxString ByteCellText(uint8_t byte) { return wxString::Format("%02X", byte); }

// The byte cells of an EEPROM row; the text column is left as it is.
void ShowEEPROMBytes(wxGrid* grid, int row, const uint8_t* bytes)
{
    for (int col = 0; col < kTextColumn; ++col)
        grid->SetCellValue(row, col, ByteCellText(bytes[col]));
}
}

void PICProgFrm::BuildFlashView(int words)
{
    if (!WxFlashGrid->GetTable())
    {
        auto* table = new FlashGridTable();
        table->SetRowCount(5);
        WxFlashGrid->SetTable(table, true, wxGrid::wxGridSelectCells);
    }
    ApplyCommonSettings(WxFlashGrid, "0E - 0F");
    WxFlashGrid->EnableEditing(false);
    FlashGridTable* table = FlashTable(WxFlashGrid);
    table->SetRowCount(static_cast<int>(FlashBytesShown(static_cast<uint32_t>(words) * 2) / 16));
    // Shows the erased value; the image is not looked at.
    const std::vector<uint8_t> erased(static_cast<size_t>(table->GetNumberRows()) *
                                          FlashGridTable::kBytesPerRow,
                                      0xFF);
    table->ShowImage(erased.data());
}

void PICProgFrm::BuildEEPROMView(int bytes)
{
    if (bytes == 0)
    {
        WxEEPROMPage->Enable(false);
        bytes = 256;
    }
    bytes = static_cast<int>(EEPROMBytesShown(static_cast<uint32_t>(bytes)));
    wxGridUpdateLocker lock(WxEEPROMGrid);
    if (!WxEEPROMGrid->GetTable())
        WxEEPROMGrid->CreateGrid(5, kEEPROMColumns);
    ApplyCommonSettings(WxEEPROMGrid, "00");
    WxEEPROMGrid->SetDefaultEditor(new wxGridCellTextEditor(8));

    const int rows = bytes / kEEPROMBytesPerRow;
    const int current = WxEEPROMGrid->GetNumberRows();
    if (rows > current)
        WxEEPROMGrid->AppendRows(rows - current);
    else if (rows < current)
        WxEEPROMGrid->DeleteRows(rows, current - rows);

    // A column attribute holds for every row, also rows added later.
    auto* textColumn = new wxGridCellAttr();
    textColumn->SetTextColour(wxColour(0, 128, 0));
    textColumn->SetFont(wxFont(12, wxFONTFAMILY_MODERN, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_BOLD,
                               false, "Lucida Console"));
    textColumn->SetRenderer(new EEPROMTextRenderer);
    WxEEPROMGrid->SetColAttr(kTextColumn, textColumn);
    WxEEPROMGrid->SetColSize(kTextColumn, 120);

    for (int col = 0; col < kTextColumn; ++col)
        WxEEPROMGrid->SetColLabelValue(col, wxString::Format("%02X", col));
    WxEEPROMGrid->SetColLabelValue(kTextColumn, _("Text/ASCII View"));
    LabelEEPROMRows(WxEEPROMGrid, 0);
    RefreshEEPROMView();
}

void PICProgFrm::RefreshFlashView() { FlashTable(WxFlashGrid)->ShowImage(m_Session.Flash()); }

void PICProgFrm::RefreshEEPROMView()
{
    wxGridUpdateLocker lock(WxEEPROMGrid);
    for (int row = 0; row < WxEEPROMGrid->GetNumberRows(); ++row)
    {
        const uint8_t* bytes = &m_Session.EEPROM()[kEEPROMBytesPerRow * row];
        ShowEEPROMBytes(WxEEPROMGrid, row, bytes);
        WxEEPROMGrid->SetCellValue(row, kTextColumn, EEPROMRowText(bytes));
    }
}

void PICProgFrm::ResizeViews(const CAVRChip& chip)
{
    FlashGridTable* flash = FlashTable(WxFlashGrid);
    const int rows = flash->GetNumberRows();
    const long d = static_cast<long>(FlashBytesShown(chip.m_nFlashSize)) - 16L * rows;
    if (d < 0)
        flash->SetRowCount(rows - static_cast<int>(-d / 16));
    else if (d > 15)
        flash->SetRowCount(rows + static_cast<int>(d / 16));

    if (chip.m_nEEPROMSize == 0)
    {
        WxEEPROMPage->Enable(false);
        return;
    }
    {
        wxGridUpdateLocker lock(WxEEPROMGrid);
        const int current = WxEEPROMGrid->GetNumberRows();
        const long e = (static_cast<long>(EEPROMBytesShown(chip.m_nEEPROMSize)) - 8L * current) / 8;
        if (e < 0)
        {
            WxEEPROMGrid->DeleteRows(current + static_cast<int>(e), static_cast<int>(-e));
        }
        else if (e > 0)
        {
            WxEEPROMGrid->AppendRows(static_cast<int>(e));
            LabelEEPROMRows(WxEEPROMGrid, current);
            for (int row = current; row < WxEEPROMGrid->GetNumberRows(); ++row)
                for (int col = 0; col < kTextColumn; ++col)
                    WxEEPROMGrid->SetCellValue(row, col, "FF");
        }
    }
    WxEEPROMPage->Enable(true);
}

void PICProgFrm::OnGridCellChange(wxGridEvent& event)
{
    if (event.GetEventObject() != WxEEPROMGrid)
    {
        event.Skip();
        return;
    }
    const int row = event.GetRow();
    const int col = event.GetCol();
    uint8_t* rowBytes = &m_Session.EEPROM()[kEEPROMBytesPerRow * row];
    const wxString text = WxEEPROMGrid->GetCellValue(row, col);

    if (col == kTextColumn)
    {
        // A text of the wrong length is refused before any byte changes.
        if (EEPROMTextToBytes(text, rowBytes))
        {
            m_Unsaved.Set({false, true}, ImageData::Edited);
            ShowEEPROMBytes(WxEEPROMGrid, row, rowBytes);
        }
        else
        {
            wxMessageBox(_("Please Enter Exactly 8 byte ascii/text string"), _("Error !"),
                         wxOK | wxICON_ERROR | wxCENTRE, this);
            WxEEPROMGrid->SetCellValue(row, kTextColumn, EEPROMRowText(rowBytes));
        }
        return;
    }

    uint8_t byte = 0;
    if (ParseEEPROMByte(text, &byte))
    {
        rowBytes[col] = byte;
        m_Unsaved.Set({false, true}, ImageData::Edited);
        WxEEPROMGrid->SetCellValue(row, kTextColumn, EEPROMRowText(rowBytes));
    }
    else
    {
        wxMessageBox(_("Invalid Value Entered. Please enter a value between 0x00-0xFF(0-255)"),
                     "Message", wxOK | wxCENTRE, this);
        WxEEPROMGrid->SetCellValue(row, col, ByteCellText(rowBytes[col]));
    }
}
