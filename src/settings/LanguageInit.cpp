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
    // English is the language the program is written in: it needs no locale.
    if (!ok && entry.nId != wxLANGUAGE_ENGLISH)
        wxLogError("This language is not supported by the system.");

    wxLocale::AddCatalogLookupPathPrefix("./lang");
    locale.AddCatalog("duzavid");
    return ok;
}
