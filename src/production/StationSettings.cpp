#include "production/StationSettings.h"

#include <wx/config.h>
#include <wx/fileconf.h>

namespace
{
const char* const MASK = "****";

// Where the password of a connection string is: [begin, end), or begin ==
// npos when it has none.
struct Span
{
    size_t begin = std::string::npos;
    size_t end = std::string::npos;
};

Span UrlPassword(const std::string& text)
{
    const size_t scheme = text.find("://");
    if (scheme == std::string::npos)
        return {};
    const size_t authority = scheme + 3;
    const size_t at = text.find('@', authority);
    const size_t slash = text.find('/', authority);
    if (at == std::string::npos || (slash != std::string::npos && slash < at))
        return {};
    const size_t colon = text.find(':', authority);
    if (colon == std::string::npos || colon > at)
        return {};
    return {colon + 1, at};
}

// "password=..." as a keyword of the key=value form or a URL's query.
Span KeywordPassword(const std::string& text, size_t from)
{
    const std::string key = "password=";
    for (size_t at = text.find(key, from); at != std::string::npos; at = text.find(key, at + 1))
    {
        const bool starts = at == 0 || text[at - 1] == ' ' || text[at - 1] == '?' || text[at - 1] == '&';
        if (!starts)
            continue;
        size_t begin = at + key.size();
        size_t end = begin;
        if (begin < text.size() && text[begin] == '\'')
        {
            // A quoted value runs to the closing quote; \' is a quote in it.
            for (end = begin + 1; end < text.size() && text[end] != '\''; ++end)
                if (text[end] == '\\')
                    ++end;
            end = std::min(end + 1, text.size());
        }
        else
            end = text.find_first_of(" &", begin);
        return {begin, end == std::string::npos ? text.size() : end};
    }
    return {};
}

std::string PasswordOf(const std::string& connection)
{
    for (const Span span : {UrlPassword(connection), KeywordPassword(connection, 0)})
        if (span.begin != std::string::npos && span.end > span.begin)
            return connection.substr(span.begin, span.end - span.begin);
    return {};
}
}

void LoadStationSettings(wxConfigBase& config, StationSettings& settings)
{
    const wxString path = config.GetPath();
    config.SetPath("/Production");
    SerialOptions& serial = settings.serial;
    config.Read("Serial", &serial.enabled, serial.enabled);
    config.Read("SerialInEEPROM", &serial.inEEPROM, serial.inEEPROM);
    config.Read("SerialAddress", &serial.address, serial.address);
    config.Read("SerialFormat", &serial.format, serial.format);
    config.Read("SerialStart", &serial.start, serial.start);
    config.Read("SerialStep", &serial.step, serial.step);
    config.Read("Store", &settings.store, settings.store);
    config.Read("Station", &settings.station, settings.station);
    config.Read("Operator", &settings.operatorName, settings.operatorName);
    config.Read("Lot", &settings.lot, settings.lot);
    config.SetPath(path);
}

void SaveStationSettings(wxConfigBase& config, const StationSettings& settings)
{
    // The file may now hold a password: only its user reads it.
    if (auto* file = dynamic_cast<wxFileConfig*>(&config))
        file->SetUmask(0077);
    const wxString path = config.GetPath();
    config.SetPath("/Production");
    const SerialOptions& serial = settings.serial;
    config.Write("Serial", serial.enabled);
    config.Write("SerialInEEPROM", serial.inEEPROM);
    config.Write("SerialAddress", serial.address);
    config.Write("SerialFormat", serial.format);
    config.Write("SerialStart", serial.start);
    config.Write("SerialStep", serial.step);
    config.Write("Store", settings.store);
    config.Write("Station", settings.station);
    config.Write("Operator", settings.operatorName);
    config.Write("Lot", settings.lot);
    config.SetPath(path);
    config.Flush();
}

std::string MaskConnectionPassword(const std::string& connection)
{
    std::string masked = connection;
    Span span = UrlPassword(masked);
    if (span.begin != std::string::npos)
        masked.replace(span.begin, span.end - span.begin, MASK);
    for (size_t from = 0;;)
    {
        span = KeywordPassword(masked, from);
        if (span.begin == std::string::npos)
            break;
        masked.replace(span.begin, span.end - span.begin, MASK);
        from = span.begin + 4;
    }
    return masked;
}

std::string HidePasswordIn(const std::string& text, const std::string& connection)
{
    std::string hidden = text;
    const std::string password = PasswordOf(connection);
    if (password.empty())
        return hidden;
    for (size_t at = hidden.find(password); at != std::string::npos; at = hidden.find(password, at + 4))
        hidden.replace(at, password.size(), MASK);
    return hidden;
}

std::string StoreErrorText(const std::string& error, const std::string& connection)
{
    if (connection.empty())
        return error;
    return MaskConnectionPassword(connection) + ": " + HidePasswordIn(error, connection);
}

wxString StoreFromField(const wxString& field, const wxString& stored)
{
    const std::string masked = MaskConnectionPassword(std::string(stored.utf8_str()));
    if (field == wxString::FromUTF8(masked))
        return stored;
    return field;
}
