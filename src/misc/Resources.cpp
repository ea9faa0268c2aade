#include "misc/Resources.h"

#include <wx/mstream.h>

wxImage LoadResourceImage(const wxString& name)
{
    for (const EmbeddedResource* r = g_EmbeddedResources; r->name; ++r)
    {
        if (name == r->name)
        {
            wxMemoryInputStream stream(r->data, r->size);
            return wxImage(stream, wxBITMAP_TYPE_PNG);
        }
    }
    return wxImage();
}

wxBitmap LoadResourceBitmap(const wxString& name)
{
    const wxImage image = LoadResourceImage(name);
    return image.IsOk() ? wxBitmap(image) : wxBitmap();
}
