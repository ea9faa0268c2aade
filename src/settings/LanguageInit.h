#pragma once

class wxLocale;

// Start-up of the interface language, run once by the application before any
// window exists: the locale of the table entry at settingsIndex (an index
// outside the table means English), then the catalog "duzavid" below "./lang".
// *languageId receives the entry's wxLanguage value. Returns false when the
// system has no locale for the language; the catalog is loaded all the same,
// and the missing locale is an error (a box in the program) only when the
// catalog could not be loaded either, else an information line.
bool InitLanguage(wxLocale& locale, int settingsIndex, int* languageId);
