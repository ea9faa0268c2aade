#include "misc/wxImageCtrl.h"

#include <wx/dcclient.h>
#include <wx/image.h>
#include <wx/log.h>

#include "misc/Browser.h"
#include "misc/ImagePlacement.h"
#include "misc/WebAddresses.h"

wxImageCtrl::wxImageCtrl(wxWindow* parent, wxWindowID id, const wxPoint& position,
                         const wxSize& size)
    : wxPanel(parent, id, position, size, wxNO_BORDER)
{
    Bind(wxEVT_PAINT, &wxImageCtrl::OnPaint, this);
    Bind(wxEVT_SIZE, &wxImageCtrl::OnSizeOrMove, this);
    Bind(wxEVT_MOVE, &wxImageCtrl::OnSizeOrMove, this);
    Bind(wxEVT_LEFT_DOWN, &wxImageCtrl::OnLeftDown, this);
}

void wxImageCtrl::SetImage(const wxString& path)
{
    // Read through wxImage: the toolkit's own bitmap loader would take any
    // format it knows, and only BMP pictures are meant.
    wxImage picture;
    bool loaded;
    {
        // The two records below say it better than the image handler.
        wxLogNull quiet;
        loaded = picture.LoadFile(path, wxBITMAP_TYPE_BMP) && picture.IsOk();
    }
    if (loaded)
    {
        m_picture = wxBitmap(picture);
        m_bLoadFailed = false;
        return;
    }
    m_bLoadFailed = true;
    wxLogError("wxImageCtrl::SetImage Says : Can't Load Bitmap file !");
    wxLogError("%s", path);
}

void wxImageCtrl::OnPaint(wxPaintEvent&)
{
    wxPaintDC dc(this);
    if (m_bLoadFailed)
    {
        dc.SetFont(GetFont());
        dc.SetTextForeground(GetForegroundColour());
        dc.DrawText(_("Error Loading BMP file !"), 16, 16);
        return;
    }
    const wxSize client = GetClientSize();
    const int pw = m_picture.IsOk() ? m_picture.GetWidth() : 0;
    const int ph = m_picture.IsOk() ? m_picture.GetHeight() : 0;
    const ImageOrigin at = PlaceImage(client.x, client.y, pw, ph);
    if (m_picture.IsOk())
        dc.DrawBitmap(m_picture, at.x, at.y, false);
}

void wxImageCtrl::OnSizeOrMove(wxEvent& event)
{
    Refresh(true);
    event.Skip();
}

void wxImageCtrl::OnLeftDown(wxMouseEvent&) { OpenInBrowser(kMakerHomePage); }
