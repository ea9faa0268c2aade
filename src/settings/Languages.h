#pragma once

// The interface languages the program offers. The stored "Language" setting
// is an index into this table; the identifier is never stored.
struct LanguageEntry
{
    int nId;                 // wxLanguage value
    const char* strLocale;   // canonical locale name, also the catalog folder
    const char* strName;     // shown as is in the language list, never translated
};

constexpr int LANGUAGE_COUNT = 9;

// The entry at index; an index outside the table (an old or hand-edited
// store) gives entry 0, English.
const LanguageEntry& GetLanguage(int index);
