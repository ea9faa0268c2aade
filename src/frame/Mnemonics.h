#pragma once

#include <vector>

#include <wx/string.h>

// Gives each label of one menu level (the menu bar's titles, or the items of
// one menu) a mnemonic that no other label of that level has, so Alt+letter
// reaches every one in any language. A label keeps a mnemonic it has when
// that one is free. Otherwise the first free letter or digit of the label
// is taken, preferring the start of a word; Cyrillic and Bengali letters
// count as letters. A label with none free gets a free Latin letter added
// as " (&X)". An
// accelerator after a tab is kept and never used. Empty labels (separators)
// stay empty.
std::vector<wxString> AssignMnemonics(const std::vector<wxString>& labels);

// The mnemonic character of a label, lower case; 0 when it has none.
wxUniChar MnemonicOf(const wxString& label);
