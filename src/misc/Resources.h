#pragma once

#include <wx/bitmap.h>
#include <wx/image.h>

// Pictures compiled into the program (IDB_ERROR, IDB_SUCCESS, IDB_WARNING,
// IDB_MESSAGE, IDB_HAND, ...), generated from src/misc/resources/*.png.
struct EmbeddedResource
{
    const char* name;
    const unsigned char* data;
    unsigned size;
};
extern const EmbeddedResource g_EmbeddedResources[];

// The picture of that name; an invalid image when there is none.
wxImage LoadResourceImage(const wxString& name);
wxBitmap LoadResourceBitmap(const wxString& name);
