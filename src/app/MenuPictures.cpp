#include "app/MenuPictures.h"

#include <wx/defs.h>

#ifdef __WXGTK__
#include <dlfcn.h>
#endif

void EnableMenuPictures()
{
#ifdef __WXGTK__
    // GTK is already loaded by the class library; look its two functions up
    // rather than building against GTK's own headers.
    using GetDefault = void* (*)();
    using SetProperty = void (*)(void*, const char*, ...);
    auto getDefault = reinterpret_cast<GetDefault>(dlsym(RTLD_DEFAULT, "gtk_settings_get_default"));
    auto setProperty = reinterpret_cast<SetProperty>(dlsym(RTLD_DEFAULT, "g_object_set"));
    if (!getDefault || !setProperty)
        return;
    if (void* settings = getDefault())
        setProperty(settings, "gtk-menu-images", 1, static_cast<const char*>(nullptr));
#endif
}
