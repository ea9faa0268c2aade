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

// The index itself when it names an entry; any other stored index (an old or
// hand-edited store) stands for entry 0, English.
int ValidLanguageIndex(int index);

// The entry at ValidLanguageIndex(index).
const LanguageEntry& GetLanguage(int index);
