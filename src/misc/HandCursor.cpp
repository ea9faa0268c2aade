#include "misc/HandCursor.h"

#include <wx/image.h>

#include "misc/Resources.h"

wxCursor HandCursor()
{
    wxImage image = LoadResourceImage("IDB_HAND");
    if (!image.IsOk())
        return wxCursor(wxCURSOR_HAND);
    // The picture points up; its fingertip is at 9, 0.
    image.SetOption(wxIMAGE_OPTION_CUR_HOTSPOT_X, 9);
    image.SetOption(wxIMAGE_OPTION_CUR_HOTSPOT_Y, 0);
    return wxCursor(image);
}
