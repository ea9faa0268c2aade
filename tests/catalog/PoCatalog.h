#pragma once

#include <istream>
#include <string>
#include <vector>

// One message of a gettext PO or POT file. The header and obsolete (#~)
// entries are left out.
struct PoEntry
{
    std::string msgid;
    // The first (singular) msgstr form.
    std::string msgstr;
    // Every msgstr form is filled and the entry is not marked fuzzy.
    bool translated = false;
};

std::vector<PoEntry> ReadPo(std::istream& in);
bool ReadPoFile(const std::string& path, std::vector<PoEntry>& entries);

// The text written back as a C string literal, for failure messages.
std::string Quoted(const std::string& text);
