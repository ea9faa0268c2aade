#include "frame/Mnemonics.h"

#include <set>

namespace
{
// A character a mnemonic may be: what a keyboard types with Alt held.
bool Usable(wxUniChar c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

wxUniChar Lower(wxUniChar c)
{
    return (c >= 'A' && c <= 'Z') ? wxUniChar(c.GetValue() - 'A' + 'a') : c;
}

// The text without its "&" markers ("&&" stays a literal "&").
wxString Plain(const wxString& text)
{
    wxString plain;
    for (size_t i = 0; i < text.length(); ++i)
    {
        if (text[i] == '&' && i + 1 < text.length())
            ++i;
        plain += text[i];
    }
    return plain;
}

// Escapes a plain text's "&" so it shows as written.
wxString Escaped(const wxString& plain)
{
    wxString text = plain;
    text.Replace("&", "&&");
    return text;
}
}

wxUniChar MnemonicOf(const wxString& label)
{
    const wxString text = label.BeforeFirst('\t');
    for (size_t i = 0; i + 1 < text.length(); ++i)
    {
        if (text[i] != '&')
            continue;
        if (text[i + 1] == '&')
        {
            ++i;
            continue;
        }
        return Lower(text[i + 1]);
    }
    return 0;
}

std::vector<wxString> AssignMnemonics(const std::vector<wxString>& labels)
{
    std::vector<wxString> result(labels.size());
    std::set<wxUint32> used;
    std::vector<bool> done(labels.size(), false);

    // Mnemonics the labels bring with them come first, so a translator's
    // choice holds where it can.
    for (size_t i = 0; i < labels.size(); ++i)
    {
        const wxUniChar own = MnemonicOf(labels[i]);
        if (own.GetValue() != 0 && Usable(own) && used.insert(own.GetValue()).second)
        {
            result[i] = labels[i];
            done[i] = true;
        }
    }
    for (size_t i = 0; i < labels.size(); ++i)
    {
        if (done[i])
            continue;
        const wxString text = Plain(labels[i].BeforeFirst('\t'));
        const wxString accel = labels[i].Contains('\t') ? "\t" + labels[i].AfterFirst('\t') : wxString();
        if (text.empty())
        {
            result[i] = labels[i];
            continue;
        }
        // Word starts first, then any other character of the label.
        size_t chosen = wxString::npos;
        for (int pass = 0; pass < 2 && chosen == wxString::npos; ++pass)
        {
            for (size_t k = 0; k < text.length(); ++k)
            {
                const bool wordStart = k == 0 || !Usable(text[k - 1]);
                if ((pass == 0 && !wordStart) || !Usable(text[k]) || used.count(Lower(text[k]).GetValue()))
                    continue;
                chosen = k;
                break;
            }
        }
        if (chosen != wxString::npos)
        {
            used.insert(Lower(text[chosen]).GetValue());
            result[i] = Escaped(text.Left(chosen)) + "&" + Escaped(text.Mid(chosen)) + accel;
            continue;
        }
        for (char c = 'A'; c <= 'Z'; ++c)
        {
            const wxUint32 key = static_cast<wxUint32>(c - 'A' + 'a');
            if (used.count(key))
                continue;
            used.insert(key);
            result[i] = Escaped(text) + " (&" + wxString(c) + ")" + accel;
            break;
        }
        if (result[i].empty())
            result[i] = labels[i]; // more labels than keys: this one goes without
    }
    return result;
}
