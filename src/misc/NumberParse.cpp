#include "misc/NumberParse.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>

bool ParseBaseN(const wxString& text, int base, long* value)
{
    const wxScopedCharBuffer utf8 = text.utf8_str();
    const char* begin = utf8.data();
    const char* end = begin + utf8.length();
    char* stop = nullptr;
    errno = 0;
    const long long parsed = std::strtoll(begin, &stop, base);
    if (stop == begin || stop != end || errno == ERANGE)
        return false;
    // strtoll stops before the first blank, but a text that is only a sign
    // or blanks gives stop == begin above; reject digits-free prefixes too.
    if (parsed < INT32_MIN || parsed > INT32_MAX)
        return false;
    *value = static_cast<long>(parsed);
    return true;
}
