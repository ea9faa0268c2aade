#include "frame/Mnemonics.h"

#include <map>
#include <set>
#include <vector>

namespace
{
// Letters of the scripts our catalogs use beside Latin. The toolkit takes
// any letter as a mnemonic; the user types it with Alt on the keyboard
// layout of that language.
bool CyrillicLetter(wxUint32 c)
{
    return (c >= 0x0400 && c <= 0x0481) || (c >= 0x048A && c <= 0x04FF);
}

// Bengali independent vowels and consonants (not the vowel signs, which
// only follow a letter).
bool BengaliLetter(wxUint32 c)
{
    return (c >= 0x0985 && c <= 0x098C) || c == 0x098F || c == 0x0990 || (c >= 0x0993 && c <= 0x09A8)
           || (c >= 0x09AA && c <= 0x09B0) || c == 0x09B2 || (c >= 0x09B6 && c <= 0x09B9)
           || (c >= 0x09DC && c <= 0x09DD) || (c >= 0x09DF && c <= 0x09E1) || c == 0x09F0 || c == 0x09F1;
}

bool Latin(wxUniChar c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// A character a mnemonic may be: what a keyboard types with Alt held.
bool Usable(wxUniChar c)
{
    return Latin(c) || CyrillicLetter(c.GetValue()) || BengaliLetter(c.GetValue());
}

// A letter changed by a following sign (a Bengali nukta) is another key.
bool UsableAt(const wxString& text, size_t k)
{
    return Usable(text[k]) && !(k + 1 < text.length() && text[k + 1].GetValue() == 0x09BC);
}

wxUniChar Lower(wxUniChar c)
{
    const wxUint32 v = c.GetValue();
    if (v >= 'A' && v <= 'Z')
        return wxUniChar(v - 'A' + 'a');
    if (v >= 0x0410 && v <= 0x042F)
        return wxUniChar(v + 0x20);
    if (v >= 0x0400 && v <= 0x040F)
        return wxUniChar(v + 0x50);
    if (v >= 0x0460 && v <= 0x04FF && v != 0x04C0 && (v < 0x04C1 ? v % 2 == 0 : v % 2 == 1))
        return wxUniChar(v + 1);
    return c;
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

namespace
{
// The positions in `text` a mnemonic may take, word starts first, one per
// key.
std::vector<size_t> Candidates(const wxString& text)
{
    std::vector<size_t> positions;
    std::set<wxUint32> keys;
    for (int pass = 0; pass < 2; ++pass)
    {
        for (size_t k = 0; k < text.length(); ++k)
        {
            // A Bengali sign belongs to the word of the letter before it.
            const wxUint32 before = k == 0 ? 0 : text[k - 1].GetValue();
            const bool wordStart = k == 0 || !(Usable(text[k - 1]) || (before >= 0x0980 && before <= 0x09FF));
            if ((pass == 0) != wordStart || !UsableAt(text, k) || !keys.insert(Lower(text[k]).GetValue()).second)
                continue;
            positions.push_back(k);
        }
    }
    return positions;
}

// Labels that choose their key, and which label holds which key.
struct KeyChoice
{
    std::vector<wxString> texts;
    std::vector<std::vector<size_t>> candidates;
    std::vector<size_t> chosen; // position in the text; npos: none yet
    std::map<wxUint32, size_t> holder; // key -> label; kFixed: brought along
    static constexpr size_t kFixed = static_cast<size_t>(-1);

    wxUint32 KeyAt(size_t label, size_t position) const { return Lower(texts[label][position]).GetValue(); }

    // Finds a key for `label`, moving labels that hold one of its keys to
    // another of theirs where that frees it (an augmenting path).
    bool Place(size_t label, std::set<wxUint32>& tried)
    {
        for (size_t position : candidates[label])
        {
            const wxUint32 key = KeyAt(label, position);
            if (!tried.insert(key).second)
                continue;
            const auto held = holder.find(key);
            if (held != holder.end() && (held->second == kFixed || !Place(held->second, tried)))
                continue;
            if (chosen[label] != wxString::npos)
                holder.erase(KeyAt(label, chosen[label]));
            holder[key] = label;
            chosen[label] = position;
            return true;
        }
        return false;
    }
};
}

std::vector<wxString> AssignMnemonics(const std::vector<wxString>& labels)
{
    std::vector<wxString> result(labels.size());
    KeyChoice keys;
    keys.texts.resize(labels.size());
    keys.candidates.resize(labels.size());
    keys.chosen.assign(labels.size(), wxString::npos);
    std::vector<bool> done(labels.size(), false);

    // Mnemonics the labels bring with them come first, so a translator's
    // choice holds where it can.
    for (size_t i = 0; i < labels.size(); ++i)
    {
        const wxUniChar own = MnemonicOf(labels[i]);
        if (own.GetValue() != 0 && Usable(own) && keys.holder.emplace(own.GetValue(), KeyChoice::kFixed).second)
        {
            result[i] = labels[i];
            done[i] = true;
        }
    }
    // Each label's first free key in order, then the ones left without get
    // a key by moving others to another of theirs.
    for (size_t i = 0; i < labels.size(); ++i)
    {
        if (done[i])
            continue;
        keys.texts[i] = Plain(labels[i].BeforeFirst('\t'));
        keys.candidates[i] = Candidates(keys.texts[i]);
        for (size_t position : keys.candidates[i])
        {
            if (keys.holder.emplace(keys.KeyAt(i, position), i).second)
            {
                keys.chosen[i] = position;
                break;
            }
        }
    }
    for (size_t i = 0; i < labels.size(); ++i)
    {
        if (!done[i] && keys.chosen[i] == wxString::npos && !keys.candidates[i].empty())
        {
            std::set<wxUint32> tried;
            keys.Place(i, tried);
        }
    }
    for (size_t i = 0; i < labels.size(); ++i)
    {
        if (done[i])
            continue;
        const wxString& text = keys.texts[i];
        const wxString accel = labels[i].Contains('\t') ? "\t" + labels[i].AfterFirst('\t') : wxString();
        if (text.empty())
        {
            result[i] = labels[i];
            continue;
        }
        const size_t chosen = keys.chosen[i];
        if (chosen != wxString::npos)
        {
            result[i] = Escaped(text.Left(chosen)) + "&" + Escaped(text.Mid(chosen)) + accel;
            continue;
        }
        for (char c = 'A'; c <= 'Z'; ++c)
        {
            const wxUint32 key = static_cast<wxUint32>(c - 'A' + 'a');
            if (!keys.holder.emplace(key, KeyChoice::kFixed).second)
                continue;
            result[i] = Escaped(text) + " (&" + wxString(c) + ")" + accel;
            break;
        }
        if (result[i].empty())
            result[i] = labels[i]; // more labels than keys: this one goes without
    }
    return result;
}
