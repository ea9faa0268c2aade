#include "PoCatalog.h"

#include <algorithm>
#include <fstream>

namespace
{
// The contents of the first "..." of a line, escapes resolved.
std::string Unquote(const std::string& line)
{
    std::string out;
    const size_t open = line.find('"');
    if (open == std::string::npos)
        return out;
    for (size_t i = open + 1; i < line.size() && line[i] != '"'; ++i)
    {
        if (line[i] != '\\' || i + 1 == line.size())
        {
            out += line[i];
            continue;
        }
        const char c = line[++i];
        out += c == 'n' ? '\n' : c == 't' ? '\t' : c == 'r' ? '\r' : c;
    }
    return out;
}

bool StartsWith(const std::string& line, const char* prefix)
{
    return line.rfind(prefix, 0) == 0;
}

class PoReader
{
public:
    std::vector<PoEntry> Read(std::istream& in)
    {
        for (std::string line; std::getline(in, line);)
        {
            while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
                line.pop_back();
            Take(line);
        }
        Finish();
        return m_entries;
    }

private:
    void Take(const std::string& line)
    {
        const bool keyword = StartsWith(line, "msgctxt") || StartsWith(line, "msgid ");
        if (line.empty() || line[0] == '#' || keyword)
        {
            // A comment or a new msgid after a msgstr starts the next entry.
            if (m_inMsgstr)
                Finish();
            if (StartsWith(line, "#,") && line.find("fuzzy") != std::string::npos)
                m_fuzzy = true;
            if (StartsWith(line, "msgid "))
            {
                m_hasMsgid = true;
                m_msgid = Unquote(line);
                m_target = &m_msgid;
            }
            else if (keyword)
                m_target = nullptr;
            return;
        }
        if (StartsWith(line, "msgid_plural"))
            m_target = nullptr;
        else if (StartsWith(line, "msgstr"))
        {
            m_inMsgstr = true;
            m_msgstrs.push_back(Unquote(line));
            m_target = &m_msgstrs.back();
        }
        else if (line[0] == '"' && m_target)
            *m_target += Unquote(line);
    }

    void Finish()
    {
        if (m_hasMsgid && !m_msgid.empty())
        {
            const bool filled = !m_msgstrs.empty() &&
                                std::none_of(m_msgstrs.begin(), m_msgstrs.end(),
                                             [](const std::string& s) { return s.empty(); });
            m_entries.push_back({m_msgid, m_msgstrs.empty() ? std::string() : m_msgstrs.front(),
                                 filled && !m_fuzzy});
        }
        m_msgid.clear();
        m_msgstrs.clear();
        m_target = nullptr;
        m_hasMsgid = m_inMsgstr = m_fuzzy = false;
    }

    std::vector<PoEntry> m_entries;
    std::string m_msgid;
    std::vector<std::string> m_msgstrs;
    std::string* m_target = nullptr;
    bool m_hasMsgid = false;
    bool m_inMsgstr = false;
    bool m_fuzzy = false;
};
}

std::vector<PoEntry> ReadPo(std::istream& in)
{
    return PoReader().Read(in);
}

bool ReadPoFile(const std::string& path, std::vector<PoEntry>& entries)
{
    std::ifstream in(path);
    if (!in)
        return false;
    entries = ReadPo(in);
    return true;
}

std::string Quoted(const std::string& text)
{
    std::string out = "\"";
    for (char c : text)
    {
        if (c == '\n')
            out += "\\n";
        else if (c == '\t')
            out += "\\t";
        else if (c == '"' || c == '\\')
            out += std::string("\\") + c;
        else
            out += c;
    }
    return out + "\"";
}
