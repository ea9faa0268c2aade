#pragma once

#include <wx/bitmap.h>
#include <wx/panel.h>

// The program's picture control: one BMP picture centred in its area (see
// PlaceImage); a click opens the maker's web site.
class wxImageCtrl : public wxPanel
{
public:
    wxImageCtrl(wxWindow* parent, wxWindowID id, const wxPoint& position = wxDefaultPosition,
                const wxSize& size = wxDefaultSize);

    // Loads a Windows BMP picture; a failure is logged and shown by the next
    // paint as an error text. The control is not repainted here.
    void SetImage(const wxString& path);

    bool LoadFailed() const { return m_bLoadFailed; }
    const wxBitmap& Picture() const { return m_picture; }

private:
    void OnPaint(wxPaintEvent& event);
    void OnSizeOrMove(wxEvent& event);
    void OnLeftDown(wxMouseEvent& event);

    wxBitmap m_picture;
    bool m_bLoadFailed = true;
};
