#include "settings/Languages.h"

#include <wx/language.h>

namespace
{
const LanguageEntry s_languages[LANGUAGE_COUNT] = {
    {wxLANGUAGE_ENGLISH, "en_GB", "English"},
    {wxLANGUAGE_UKRAINIAN, "uk_UA", "Ukrainian (By Mr. Taras Hnatyshyn)"},
    {wxLANGUAGE_GERMAN, "de_DE", "German (By Mr. Jonas Berghoff)"},
    {wxLANGUAGE_SPANISH, "es_ES", "Spanish (By Mr. Mateo Calderon)"},
    {wxLANGUAGE_SLOVAK, "sk_SK", "Slovak (By Mr. Marek Hrusovsky)"},
    {wxLANGUAGE_CZECH, "cs_CZ", "Czech (By Mr. Tomas Kovar)"},
    {wxLANGUAGE_BENGALI, "bn", "Bengali (By Mr. Arnab Sengupta)"},
    {wxLANGUAGE_PORTUGUESE, "pt_PT", "Portuguese (By Mr. Rui Figueira)"},
    {wxLANGUAGE_POLISH, "pl_PL", "Polish (By Mr. Piotr Zielinski)"},
};
}

int ValidLanguageIndex(int index) { return index >= 0 && index < LANGUAGE_COUNT ? index : 0; }

const LanguageEntry& GetLanguage(int index) { return s_languages[ValidLanguageIndex(index)]; }
