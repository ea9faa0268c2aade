#include "settings/LanguageInit.h"

#include "settings/Languages.h"

#include <wx/intl.h>
#include <wx/log.h>

bool InitLanguage(wxLocale& locale, int settingsIndex, int* languageId)
{
    const LanguageEntry& entry = GetLanguage(settingsIndex);
    *languageId = entry.nId;

    bool ok;
    {
        // wxLocale words its own warning when the system lacks the locale;
        // the user gets ours instead.
        wxLogNull quiet;
        ok = locale.Init(entry.nId, 0);
    }
    wxLocale::AddCatalogLookupPathPrefix("./lang");
    const bool catalogLoaded = locale.AddCatalog("duzavid");

    // English is the language the program is written in: it needs no locale.
    // Without the system's locale the program's own catalog still gives its
    // texts in the language; only when that fails too is it worth a box.
    if (!ok && entry.nId != wxLANGUAGE_ENGLISH)
    {
        // The window is in the language all the same: a debug line, which
        // the program shows in no box.
        if (catalogLoaded)
            wxLogGeneric(wxLOG_Debug, "This language is not supported by the system.");
        else
            wxLogError("This language is not supported by the system.");
    }
    return ok;
}
