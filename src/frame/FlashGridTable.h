#pragma once

#include <cstdint>
#include <vector>

#include <wx/grid.h>

// The flash grid's contents: 16 bytes per row shown as eight words. It keeps
// its own copy of what it shows, so rows added for a larger chip show the
// erased value until the next refresh from the image, and a refresh of the
// largest image is one copy instead of 131072 cell texts.
class FlashGridTable : public wxGridTableBase
{
public:
    static constexpr int kColumns = 8;
    static constexpr int kBytesPerRow = 16;

    // Rows at the end added (showing 0xFF) or deleted until there are `rows`.
    void SetRowCount(int rows);
    // Shows the image's first GetNumberRows() * 16 bytes.
    void ShowImage(const uint8_t* image);

    int GetNumberRows() override;
    int GetNumberCols() override;
    wxString GetValue(int row, int col) override;
    void SetValue(int row, int col, const wxString& value) override;
    bool IsEmptyCell(int row, int col) override;
    wxString GetRowLabelValue(int row) override;
    wxString GetColLabelValue(int col) override;

private:
    void Notify(int message, int position, int count);

    std::vector<uint8_t> m_shown;
};
