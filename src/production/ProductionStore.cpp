#include "production/ProductionStore.h"

#include <cstdio>
#include <ctime>
#include <unistd.h>

#include "production/ProductionLog.h"
#include "production/StoreJournal.h"

bool IsPostgresConnection(const std::string& text)
{
    return text.rfind("postgresql://", 0) == 0 || text.rfind("postgres://", 0) == 0 ||
           text.find('=') != std::string::npos;
}

std::unique_ptr<ProductionStore> OpenStoreFor(const std::string& db, const std::string& logFile,
                                              const std::string& oldSerialFile, std::string& error)
{
    const std::string name = db.empty() ? StoreFileBesideLog(logFile) : db;
    std::unique_ptr<ProductionStore> store = db.empty()          ? OpenSqliteStore(name, oldSerialFile, error)
                                             : IsPostgresConnection(db) ? OpenPostgresStore(db, error)
                                                                        : OpenSqliteStore(db, "", error);
    // Results the store missed last time go in before any new board.
    const std::string journal = JournalFileBesideLog(logFile);
    if (!store || !ReplayJournal(*store, journal, name, error))
        return nullptr;
    return WithJournal(std::move(store), journal, name);
}

std::string DefaultStationName()
{
    char name[256] = "";
    if (gethostname(name, sizeof name - 1) != 0 || !name[0])
        return "station";
    return name;
}

std::string StoreFileBesideLog(const std::string& logFile)
{
    const size_t slash = logFile.rfind('/');
    const size_t dot = logFile.rfind('.');
    const bool hasExt = dot != std::string::npos && (slash == std::string::npos || dot > slash + 1);
    return (hasExt ? logFile.substr(0, dot) : logFile) + ".db";
}

std::string StoreTimeNow()
{
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    gmtime_r(&now, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
    return text;
}

bool ParseSince(const std::string& text, std::string& since)
{
    // YYYY-MM-DD, then optionally [T ]hh:mm[:ss]
    static const char kShape[] = "dddd-dd-dd hh:mm:ss";
    if (text.size() != 10 && text.size() != 16 && text.size() != 19)
        return false;
    since = text;
    for (size_t i = 0; i < text.size(); ++i)
    {
        const char want = kShape[i];
        const char c = text[i];
        if (want == ' ')
        {
            if (c != ' ' && c != 'T')
                return false;
            since[i] = 'T';
        }
        else if (want == '-' || want == ':')
        {
            if (c != want)
                return false;
        }
        else if (c < '0' || c > '9')
            return false;
    }
    return true;
}

std::string RecordsCsv(const std::vector<StoredBoard>& boards)
{
    std::string text = "time,station,programmer_kind,programmer_port,programmer_serial,operator,lot,chip,signature,"
                       "serial,serial_text,result,spoilt,reason,seconds,flash_sha256,eeprom_sha256,fuses\n";
    for (const StoredBoard& b : boards)
    {
        char seconds[32];
        std::snprintf(seconds, sizeof seconds, "%.1f", b.seconds);
        const std::string fields[] = {b.time, b.station, b.programmerKind, b.programmerPort, b.programmerSerial,
                                      b.operatorName, b.lot, b.chip, b.signature,
                                      b.serial ? std::to_string(*b.serial) : "", b.serialText, b.result,
                                      b.spoilt ? "yes" : "no", b.reason, seconds, b.flashSha256, b.eepromSha256,
                                      b.fuses};
        bool first = true;
        for (const std::string& field : fields)
        {
            if (!first)
                text += ',';
            first = false;
            text += CsvField(field);
        }
        text += '\n';
    }
    return text;
}

namespace
{
std::string JsonText(const std::string& text)
{
    std::string json = "\"";
    for (unsigned char c : text)
    {
        if (c == '"' || c == '\\')
            json += '\\', json += static_cast<char>(c);
        else if (c < 0x20)
        {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", c);
            json += escape;
        }
        else
            json += static_cast<char>(c);
    }
    return json + "\"";
}
}

std::string RecordsJson(const std::vector<StoredBoard>& boards)
{
    std::string json = "[";
    for (size_t i = 0; i < boards.size(); ++i)
    {
        const StoredBoard& b = boards[i];
        char seconds[32];
        std::snprintf(seconds, sizeof seconds, "%.3f", b.seconds);
        json += i ? ",\n " : "\n ";
        json += "{\"time\":" + JsonText(b.time) + ",\"station\":" + JsonText(b.station) +
                ",\"programmer\":{\"kind\":" + JsonText(b.programmerKind) + ",\"port\":" +
                JsonText(b.programmerPort) + ",\"serial\":" + JsonText(b.programmerSerial) +
                "},\"operator\":" + JsonText(b.operatorName) + ",\"lot\":" + JsonText(b.lot) +
                ",\"chip\":" + JsonText(b.chip) + ",\"signature\":" + JsonText(b.signature) +
                ",\"serial\":" + (b.serial ? std::to_string(*b.serial) : "null") +
                ",\"serial_text\":" + JsonText(b.serialText) + ",\"result\":" + JsonText(b.result) +
                ",\"spoilt\":" + (b.spoilt ? "true" : "false") + ",\"reason\":" + JsonText(b.reason) +
                ",\"seconds\":" + seconds + ",\"flash_sha256\":" + JsonText(b.flashSha256) +
                ",\"eeprom_sha256\":" + JsonText(b.eepromSha256) + ",\"fuses\":" + JsonText(b.fuses) + "}";
    }
    return json + (boards.empty() ? "]\n" : "\n]\n");
}
