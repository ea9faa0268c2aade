#pragma once

#include <wx/dnd.h>

class PICProgFrm;

// HEX and EEPROM files dropped onto the main window open as from the
// command line; other files are not taken.
class HexFileDropTarget : public wxFileDropTarget
{
public:
    explicit HexFileDropTarget(PICProgFrm* frame) : m_pFrame(frame) {}
    bool OnDropFiles(wxCoord x, wxCoord y, const wxArrayString& files) override;

private:
    PICProgFrm* m_pFrame;
};
