#pragma once

// A small JSON reader for test data files: objects, arrays, strings (with
// the simple escapes), numbers, true, false and null. Keys keep file order.

#include <cctype>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace testjson
{
struct Value
{
    enum class Kind
    {
        Null,
        Bool,
        Number,
        String,
        Array,
        Object
    } kind = Kind::Null;
    bool boolean = false;
    double number = 0;
    std::string text;
    std::vector<Value> items;
    std::vector<std::pair<std::string, Value>> members;

    bool Has(const std::string& key) const { return Find(key) != nullptr; }
    const Value* Find(const std::string& key) const
    {
        for (const auto& m : members)
            if (m.first == key)
                return &m.second;
        return nullptr;
    }
    const Value& operator[](const std::string& key) const
    {
        const Value* v = Find(key);
        if (!v)
            throw std::runtime_error("no key " + key);
        return *v;
    }
};

class Parser
{
public:
    explicit Parser(const std::string& text) : m_s(text) {}

    Value Parse()
    {
        Value v = ParseValue();
        Skip();
        if (m_i != m_s.size())
            Fail("trailing text");
        return v;
    }

private:
    [[noreturn]] void Fail(const std::string& why) const
    {
        throw std::runtime_error("JSON: " + why + " at " + std::to_string(m_i));
    }
    void Skip()
    {
        while (m_i < m_s.size() && std::isspace(static_cast<unsigned char>(m_s[m_i])))
            ++m_i;
    }
    bool Eat(char c)
    {
        Skip();
        if (m_i < m_s.size() && m_s[m_i] == c)
        {
            ++m_i;
            return true;
        }
        return false;
    }
    void Expect(char c)
    {
        if (!Eat(c))
            Fail(std::string("expected ") + c);
    }
    std::string ParseString()
    {
        Expect('"');
        std::string out;
        while (m_i < m_s.size() && m_s[m_i] != '"')
        {
            char c = m_s[m_i++];
            if (c == '\\')
            {
                if (m_i >= m_s.size())
                    Fail("bad escape");
                const char e = m_s[m_i++];
                switch (e)
                {
                case 'n': c = '\n'; break;
                case 't': c = '\t'; break;
                case 'r': c = '\r'; break;
                case 'b': c = '\b'; break;
                case 'f': c = '\f'; break;
                case 'u': Fail("\\u escapes are not supported");
                default: c = e; break;
                }
            }
            out += c;
        }
        Expect('"');
        return out;
    }
    Value ParseValue()
    {
        Skip();
        if (m_i >= m_s.size())
            Fail("unexpected end");
        Value v;
        const char c = m_s[m_i];
        if (c == '{')
        {
            v.kind = Value::Kind::Object;
            ++m_i;
            if (Eat('}'))
                return v;
            do
            {
                Skip();
                std::string key = ParseString();
                Expect(':');
                v.members.emplace_back(std::move(key), ParseValue());
            } while (Eat(','));
            Expect('}');
        }
        else if (c == '[')
        {
            v.kind = Value::Kind::Array;
            ++m_i;
            if (Eat(']'))
                return v;
            do
                v.items.push_back(ParseValue());
            while (Eat(','));
            Expect(']');
        }
        else if (c == '"')
        {
            v.kind = Value::Kind::String;
            v.text = ParseString();
        }
        else if (m_s.compare(m_i, 4, "true") == 0 || m_s.compare(m_i, 5, "false") == 0)
        {
            v.kind = Value::Kind::Bool;
            v.boolean = m_s[m_i] == 't';
            m_i += v.boolean ? 4 : 5;
        }
        else if (m_s.compare(m_i, 4, "null") == 0)
            m_i += 4;
        else
        {
            size_t used = 0;
            v.kind = Value::Kind::Number;
            v.number = std::stod(m_s.substr(m_i, 32), &used);
            m_i += used;
        }
        return v;
    }

    const std::string& m_s;
    size_t m_i = 0;
};

inline Value Parse(const std::string& text) { return Parser(text).Parse(); }
}
