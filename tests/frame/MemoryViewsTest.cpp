#include "FrameFixture.h"

#include <algorithm>

#include <wx/dcmemory.h>
#include <wx/grid.h>
#include <wx/image.h>
#include <wx/msgdlg.h>
#include <wx/panel.h>
#include <wx/testing.h>

namespace frametest
{
namespace
{
class MemoryViews : public FrameTest
{
protected:
    void SetUp() override { Build(kThreeChips); }

    // Types into an EEPROM cell as the user would, committing the edit.
    void Edit(int row, int col, const wxString& text)
    {
        wxGrid* grid = Control<wxGrid>(frame, ID_WXEEPROMGRID);
        const wxString old = grid->GetCellValue(row, col);
        grid->SetCellValue(row, col, text);
        wxGridEvent event(grid->GetId(), wxEVT_GRID_CELL_CHANGED, grid, row, col);
        event.SetString(old);
        grid->ProcessWindowEvent(event);
    }
};

TEST_F(MemoryViews, GridsAreSizedAndLabelledForTheChip)
{
    wxGrid* flash = Control<wxGrid>(frame, ID_WXFLASHGRID);
    ASSERT_EQ(flash->GetNumberRows(), 8192 / 16);
    ASSERT_EQ(flash->GetNumberCols(), 8);
    EXPECT_EQ(flash->GetRowLabelValue(0), "000000");
    EXPECT_EQ(flash->GetRowLabelValue(511), "001FF0");
    EXPECT_EQ(flash->GetColLabelValue(0), "00 - 01");
    EXPECT_EQ(flash->GetColLabelValue(7), "0E - 0F");
    EXPECT_EQ(flash->GetCellValue(511, 7), "FFFF");
    EXPECT_FALSE(flash->IsEditable());

    wxGrid* eeprom = Control<wxGrid>(frame, ID_WXEEPROMGRID);
    ASSERT_EQ(eeprom->GetNumberRows(), 512 / 8);
    ASSERT_EQ(eeprom->GetNumberCols(), 9);
    EXPECT_EQ(eeprom->GetRowLabelValue(63), "0001F8");
    EXPECT_EQ(eeprom->GetColLabelValue(7), "07");
    EXPECT_EQ(eeprom->GetColLabelValue(8), "Text/ASCII View");
    EXPECT_EQ(eeprom->GetCellValue(0, 0), "FF");
    EXPECT_TRUE(eeprom->IsEditable());
    EXPECT_EQ(eeprom->GetCellTextColour(40, 8), wxColour(0, 128, 0));
    EXPECT_TRUE(Control<wxPanel>(frame, ID_WXEEPROMPAGE)->IsEnabled());
}

TEST_F(MemoryViews, RefreshShowsTheImage)
{
    frame->Session().Flash()[0] = 0x0C;
    frame->Session().Flash()[1] = 0x94;
    frame->Session().Flash()[8191] = 0x12;
    frame->RefreshFlashView();
    EXPECT_EQ(Control<wxGrid>(frame, ID_WXFLASHGRID)->GetCellValue(0, 0), "940C");
    EXPECT_EQ(Control<wxGrid>(frame, ID_WXFLASHGRID)->GetCellValue(511, 7), "12FF");

    const char text[] = "Vornix!?";
    std::copy(text, text + 8, frame->Session().EEPROM() + 8);
    frame->RefreshEEPROMView();
    EXPECT_EQ(Control<wxGrid>(frame, ID_WXEEPROMGRID)->GetCellValue(1, 0), "56");
    EXPECT_EQ(Control<wxGrid>(frame, ID_WXEEPROMGRID)->GetCellValue(1, 8), "Vornix!?");
}

// Rows kept after a chip change keep what they showed; added rows show the
// erased value even where the image holds data, until the next refresh.
TEST_F(MemoryViews, ChipChangeResizesWithoutCopyingTheImage)
{
    std::fill(frame->Session().Flash(), frame->Session().Flash() + 32768, 0x00);
    frame->RefreshFlashView();
    Command(ID_MNU_CHIP_FIRST + 2);
    wxGrid* flash = Control<wxGrid>(frame, ID_WXFLASHGRID);
    ASSERT_EQ(flash->GetNumberRows(), 32768 / 16);
    EXPECT_EQ(flash->GetCellValue(511, 7), "0000");
    EXPECT_EQ(flash->GetCellValue(512, 0), "FFFF");
    EXPECT_EQ(flash->GetRowLabelValue(2047), "007FF0");
    EXPECT_EQ(Control<wxGrid>(frame, ID_WXEEPROMGRID)->GetNumberRows(), 1024 / 8);
    EXPECT_EQ(Control<wxGrid>(frame, ID_WXEEPROMGRID)->GetCellValue(127, 7), "FF");
    EXPECT_EQ(Control<wxGrid>(frame, ID_WXEEPROMGRID)->GetRowLabelValue(127), "0003F8");

    Command(ID_MNU_CHIP_FIRST + 0);
    EXPECT_EQ(flash->GetNumberRows(), 8192 / 16);
    EXPECT_EQ(Control<wxGrid>(frame, ID_WXEEPROMGRID)->GetNumberRows(), 512 / 8);

    // No EEPROM: the page goes off, the grid keeps its rows.
    Command(ID_MNU_CHIP_FIRST + 1);
    EXPECT_EQ(flash->GetNumberRows(), 1024 / 16);
    EXPECT_FALSE(Control<wxPanel>(frame, ID_WXEEPROMPAGE)->IsEnabled());
    EXPECT_EQ(Control<wxGrid>(frame, ID_WXEEPROMGRID)->GetNumberRows(), 512 / 8);
}

TEST_F(MemoryViews, EditingAByteCellStoresItAndKeepsTheTyping)
{
    Edit(2, 3, "a");
    EXPECT_EQ(frame->Session().EEPROM()[19], 0x0A);
    EXPECT_EQ(Control<wxGrid>(frame, ID_WXEEPROMGRID)->GetCellValue(2, 3), "a");
    EXPECT_EQ(Control<wxGrid>(frame, ID_WXEEPROMGRID)->GetCellValue(2, 8)[3], wxUniChar(0x0A));

    for (const char* bad : {"100", "-1", "zz"})
    {
        wxString message;
        wxString caption;
        wxTEST_DIALOG(Edit(2, 3, bad), CaptureMessage(&message, &caption));
        EXPECT_EQ(message, "Invalid Value Entered. Please enter a value between 0x00-0xFF(0-255)");
        EXPECT_EQ(caption, "Message");
        EXPECT_EQ(frame->Session().EEPROM()[19], 0x0A) << bad;
        EXPECT_EQ(Control<wxGrid>(frame, ID_WXEEPROMGRID)->GetCellValue(2, 3), "0A") << bad;
    }
}

// A NUL or a line feed in a row must not hide the bytes after it: the text
// cell draws as far as the same row with a dot in its place does.
TEST_F(MemoryViews, TextColumnDrawsEveryByteOfTheRow)
{
    wxGrid* grid = Control<wxGrid>(frame, ID_WXEEPROMGRID);
    const auto rightmostInk = [grid](int row) {
        const wxSize size(grid->GetColSize(8), grid->GetRowSize(row));
        wxBitmap bitmap(size);
        wxMemoryDC dc(bitmap);
        grid->Render(dc, wxPoint(0, 0), size, wxGridCellCoords(row, 8), wxGridCellCoords(row, 8), 0);
        dc.SelectObject(wxNullBitmap);
        const wxImage image = bitmap.ConvertToImage();
        int right = -1;
        for (int y = 0; y < image.GetHeight(); ++y)
            for (int x = 0; x < image.GetWidth(); ++x)
                if (image.GetGreen(x, y) > image.GetRed(x, y) + 40)
                    right = std::max(right, x);
        return right;
    };
    const uint8_t rows[3][8] = {
        {'A', '.', 'B', 'C', 'D', 'E', 'F', 'G'},
        {'A', 0x00, 'B', 'C', 'D', 'E', 'F', 'G'},
        {'A', 0x0A, 'B', 'C', 'D', 'E', 'F', 'G'},
    };
    for (int r = 0; r < 3; ++r)
        std::copy(rows[r], rows[r] + 8, frame->Session().EEPROM() + 8 * r);
    frame->RefreshEEPROMView();
    EXPECT_EQ(grid->GetCellValue(1, 8)[1], wxUniChar(0));

    const int dotted = rightmostInk(0);
    ASSERT_GT(dotted, 40);
    EXPECT_EQ(rightmostInk(1), dotted);
    EXPECT_EQ(rightmostInk(2), dotted);
}

// A chip record larger than the images: the grids hold no more rows than the
// images have bytes, at start-up and after a chip change, so refreshing and
// editing the last rows stays inside the images.
class OversizedChip : public FrameTest
{
};

TEST_F(OversizedChip, GridsStopAtTheImageSizes)
{
    Build(R"(<?xml version="1.0" encoding="UTF-8"?>
<CHIPLIST>
  <CHIP><NAME>ATtoobig</NAME><FLASH>524288</FLASH><EEPROM>16384</EEPROM><PAGE>256</PAGE>
    <SIG>0x0098981E</SIG></CHIP>
  <CHIP><NAME>ATsmall</NAME><FLASH>1024</FLASH><EEPROM>64</EEPROM><PAGE>32</PAGE>
    <SIG>0x0004901E</SIG></CHIP>
</CHIPLIST>
)");
    wxGrid* flash = Control<wxGrid>(frame, ID_WXFLASHGRID);
    wxGrid* eeprom = Control<wxGrid>(frame, ID_WXEEPROMGRID);
    for (int chip : {-1, 1, 0})
    {
        if (chip >= 0)
            Command(ID_MNU_CHIP_FIRST + chip);
        const bool big = chip != 1;
        EXPECT_EQ(flash->GetNumberRows(), big ? 262144 / 16 : 1024 / 16) << chip;
        EXPECT_EQ(eeprom->GetNumberRows(), big ? 8192 / 8 : 64 / 8) << chip;
    }

    frame->Session().Flash()[262143] = 0x12;
    frame->RefreshFlashView();
    EXPECT_EQ(flash->GetCellValue(16383, 7), "12FF");
    eeprom->SetCellValue(1023, 7, "5A");
    wxGridEvent event(eeprom->GetId(), wxEVT_GRID_CELL_CHANGED, eeprom, 1023, 7);
    eeprom->ProcessWindowEvent(event);
    EXPECT_EQ(frame->Session().EEPROM()[8191], 0x5A);
}

TEST_F(MemoryViews, EditingTheTextColumnNeedsEightCharacters)
{
    Edit(0, 8, "ABCDEFGH");
    for (int i = 0; i < 8; ++i)
    {
        EXPECT_EQ(frame->Session().EEPROM()[i], 0x41 + i);
        EXPECT_EQ(Control<wxGrid>(frame, ID_WXEEPROMGRID)->GetCellValue(0, i), wxString::Format("%02X", 0x41 + i));
    }

    wxString message;
    wxString caption;
    long style = 0;
    wxTEST_DIALOG(Edit(0, 8, "ABC"), CaptureMessage(&message, &caption, &style));
    EXPECT_EQ(message, "Please Enter Exactly 8 byte ascii/text string");
    EXPECT_EQ(caption, "Error !");
    EXPECT_EQ(style & (wxICON_MASK | wxCENTRE), wxICON_ERROR | wxCENTRE);
    EXPECT_EQ(Control<wxGrid>(frame, ID_WXEEPROMGRID)->GetCellValue(0, 8), "ABCDEFGH");
    EXPECT_EQ(frame->Session().EEPROM()[3], 0x44);
}
}
}
