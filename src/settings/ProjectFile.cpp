#include "settings/ProjectFile.h"

#include <algorithm>
#include <cstdio>
#include <sstream>

#include <toml++/toml.h>

#include <wx/filename.h>
#include <wx/intl.h>
#include <wx/log.h>

#include "hex/HexSaver.h"
#include "misc/BoundedRead.h"
#include "hex/MemoryFile.h"
#include "programmer/IspClock.h"

namespace
{
const char* const kFuseKeys[] = {"low", "high", "extended", "lock"};

wxString FromUtf8(const std::string& text) { return wxString::FromUTF8(text.c_str()); }

// A path of the file as stored: relative to the project's folder when it
// lies below it or beside it, with forward slashes either way.
std::string Relative(const wxString& file, const wxString& projectFolder)
{
    wxFileName name(file);
    name.MakeRelativeTo(projectFolder);
    return std::string(name.GetFullPath(wxPATH_UNIX).utf8_str());
}

wxString Absolute(const std::string& stored, const wxString& projectFolder)
{
    wxFileName name(FromUtf8(stored), wxPATH_UNIX);
    name.MakeAbsolute(projectFolder);
    return name.GetFullPath();
}

std::optional<int> ClockOption(const std::string& text)
{
    if (text == "auto")
        return ISP_CLOCK_AUTOMATIC;
    for (int o = ISP_CLOCK_SLOWEST; o <= ISP_CLOCK_FASTEST; ++o)
        if (text == IspClockName(o))
            return o;
    return std::nullopt;
}

std::optional<uint8_t> HexByte(const std::string& text)
{
    unsigned value = 0;
    char extra = 0;
    if (text.empty() || text.size() > 2 || std::sscanf(text.c_str(), "%x%c", &value, &extra) != 1)
        return std::nullopt;
    return static_cast<uint8_t>(value);
}
}

namespace
{
// The largest project file read: a project is a few hundred bytes.
constexpr size_t kMaxProjectBytes = 1024 * 1024;

enum class Kind
{
    Text,
    Flag,
    Table,
};

// The keys a project may hold and what each is: a misspelt key or a value
// of another type would otherwise be passed over, and a fuse left unwritten.
struct Key
{
    const char* name;
    Kind kind;
    std::vector<Key> keys; // of a table
};

const std::vector<Key>& ProjectKeys()
{
    static const std::vector<Key> fuse = {{"value", Kind::Text, {}}, {"write", Kind::Flag, {}}};
    static const std::vector<Key> keys = {
        {"chip", Kind::Text, {}},
        {"flash", Kind::Text, {}},
        {"eeprom", Kind::Text, {}},
        {"isp_clock", Kind::Text, {}},
        {"fuses", Kind::Table,
         {{"low", Kind::Table, fuse}, {"high", Kind::Table, fuse}, {"extended", Kind::Table, fuse},
          {"lock", Kind::Table, fuse}}},
        {"verify", Kind::Table,
         {{"flash", Kind::Flag, {}}, {"eeprom", Kind::Flag, {}}, {"fast_flash", Kind::Flag, {}},
          {"fast_eeprom", Kind::Flag, {}}}},
        {"production", Kind::Table, {{"store", Kind::Text, {}}}},
    };
    return keys;
}

unsigned LineOf(const toml::node& node)
{
    return static_cast<unsigned>(node.source().begin.line);
}

// Every key of `table` is one of `keys`, with a value of its type; false with
// the key's full name and line otherwise.
bool CheckKeys(const toml::table& table, const std::vector<Key>& keys, const std::string& prefix, wxString& reason)
{
    for (auto&& [name, node] : table)
    {
        const std::string full = prefix + std::string(name.str());
        const auto known = std::find_if(keys.begin(), keys.end(),
                                        [&name = name](const Key& key) { return name.str() == key.name; });
        const unsigned line = static_cast<unsigned>(name.source().begin.line ? name.source().begin.line
                                                                             : node.source().begin.line);
        if (known == keys.end())
        {
            reason = wxString::Format(_("Not a valid project file: unknown key \"%s\" (line %u)"), FromUtf8(full),
                                      line);
            return false;
        }
        switch (known->kind)
        {
        case Kind::Text:
            if (node.is_string())
                continue;
            reason = wxString::Format(_("Not a valid project file: \"%s\" must be a text in quotes (line %u)"),
                                      FromUtf8(full), LineOf(node));
            return false;
        case Kind::Flag:
            if (node.is_boolean())
                continue;
            reason = wxString::Format(_("Not a valid project file: \"%s\" must be true or false (line %u)"),
                                      FromUtf8(full), LineOf(node));
            return false;
        case Kind::Table:
            if (!node.is_table())
            {
                reason = wxString::Format(_("Not a valid project file: \"%s\" must be a table (line %u)"),
                                          FromUtf8(full), LineOf(node));
                return false;
            }
            if (!CheckKeys(*node.as_table(), known->keys, full + ".", reason))
                return false;
            continue;
        }
    }
    return true;
}
}

bool LoadProject(const wxString& path, Project& project, wxString& reason)
{
    // A pipe or device in the project's place is refused, not waited on.
    const BoundedRead file = ReadBoundedFile(path, kMaxProjectBytes);
    switch (file.status)
    {
    case BoundedReadStatus::CannotOpen:
    case BoundedReadStatus::ReadFailed:
        reason = wxSysErrorMsgStr(file.error);
        return false;
    case BoundedReadStatus::NotRegular:
        reason = _("not a regular file (a folder, device, pipe or socket)");
        return false;
    case BoundedReadStatus::TooLarge:
        reason = wxString::Format(_("Not a valid project file: larger than %d KiB"),
                                  static_cast<int>(kMaxProjectBytes / 1024));
        return false;
    case BoundedReadStatus::Read:
        break;
    }
    toml::table table;
    try
    {
        table = toml::parse(file.bytes, std::string(path.utf8_str()));
    }
    catch (const toml::parse_error& error)
    {
        reason = wxString::Format(_("Not a valid project file: %s (line %u)"), FromUtf8(std::string(error.description())),
                                  static_cast<unsigned>(error.source().begin.line));
        return false;
    }
    if (!CheckKeys(table, ProjectKeys(), "", reason))
        return false;
    const wxString folder = wxFileName(path).GetPath();
    Project read;
    read.chip = FromUtf8(table["chip"].value_or(std::string()));
    if (auto flash = table["flash"].value<std::string>(); flash && !flash->empty())
        read.flashFile = Absolute(*flash, folder);
    if (auto eeprom = table["eeprom"].value<std::string>(); eeprom && !eeprom->empty())
        read.eepromFile = Absolute(*eeprom, folder);
    if (auto clock = table["isp_clock"].value<std::string>())
    {
        read.ispClock = ClockOption(*clock);
        if (!read.ispClock)
        {
            reason = wxString::Format(_("Not a valid project file: unknown ISP clock \"%s\""), FromUtf8(*clock));
            return false;
        }
    }
    for (size_t i = 0; i < 4; ++i)
    {
        const toml::node_view<toml::node> fuse = table["fuses"][kFuseKeys[i]];
        if (!fuse)
            continue;
        if (auto value = fuse["value"].value<std::string>())
        {
            read.fuses[i].value = HexByte(*value);
            if (!read.fuses[i].value)
            {
                reason = wxString::Format(_("Not a valid project file: the %s value \"%s\" is not a hexadecimal byte"),
                                          kFuseKeys[i], FromUtf8(*value));
                return false;
            }
        }
        read.fuses[i].write = fuse["write"].value_or(false);
        if (read.fuses[i].write && !read.fuses[i].value)
        {
            reason = wxString::Format(_("Not a valid project file: \"%s\" is to be written but has no value (line %u)"),
                                      wxString("fuses.") + kFuseKeys[i], LineOf(*fuse.node()));
            return false;
        }
    }
    const auto flag = [&table](const char* key) { return table["verify"][key].value<bool>(); };
    read.verifyFlash = flag("flash");
    read.verifyEEPROM = flag("eeprom");
    read.fastFlash = flag("fast_flash");
    read.fastEEPROM = flag("fast_eeprom");
    read.productionStore = table["production"]["store"].value_or(std::string());
    // An SQLite file is named from the project's folder, as its images are.
    if (!read.productionStore.empty() && read.productionStore.find("://") == std::string::npos &&
        read.productionStore.find('=') == std::string::npos)
        read.productionStore = std::string(Absolute(read.productionStore, folder).fn_str());
    project = read;
    return true;
}

bool SaveProject(const wxString& path, const Project& project, wxString* reason)
{
    const wxString folder = wxFileName(path).GetPath();
    toml::table table;
    table.insert("chip", std::string(project.chip.utf8_str()));
    if (!project.flashFile.empty())
        table.insert("flash", Relative(project.flashFile, folder));
    if (!project.eepromFile.empty())
        table.insert("eeprom", Relative(project.eepromFile, folder));
    if (project.ispClock)
        table.insert("isp_clock", *project.ispClock == ISP_CLOCK_AUTOMATIC ? std::string("auto")
                                                                          : std::string(IspClockName(*project.ispClock)));
    toml::table fuses;
    for (size_t i = 0; i < 4; ++i)
    {
        if (!project.fuses[i].value)
            continue;
        char value[3];
        std::snprintf(value, sizeof value, "%02X", *project.fuses[i].value);
        fuses.insert(kFuseKeys[i], toml::table{{"value", std::string(value)}, {"write", project.fuses[i].write}});
    }
    if (!fuses.empty())
        table.insert("fuses", std::move(fuses));
    toml::table verify;
    const std::pair<const char*, std::optional<bool>> flags[] = {{"flash", project.verifyFlash},
                                                                  {"eeprom", project.verifyEEPROM},
                                                                  {"fast_flash", project.fastFlash},
                                                                  {"fast_eeprom", project.fastEEPROM}};
    for (const auto& [key, value] : flags)
        if (value)
            verify.insert(key, *value);
    if (!verify.empty())
        table.insert("verify", std::move(verify));
    if (!project.productionStore.empty())
    {
        const bool server = project.productionStore.find("://") != std::string::npos ||
                            project.productionStore.find('=') != std::string::npos;
        table.insert("production",
                     toml::table{{"store", server ? project.productionStore
                                                  : Relative(wxString(project.productionStore.c_str(), *wxConvFileName),
                                                             folder)}});
    }

    std::ostringstream text;
    text << "# Vornix - AVR project: file paths are relative to this file.\n" << table << "\n";
    return SaveFileContents(path, text.str(), reason);
}

std::vector<std::string> AvrdudeArguments(const Project& project, const std::string& partId)
{
    std::vector<std::string> args = {"-c", "usbasp", "-p", partId};
    if (project.ispClock && *project.ispClock != ISP_CLOCK_AUTOMATIC)
    {
        // avrdude takes the bit clock as its period in microseconds.
        char period[32];
        std::snprintf(period, sizeof period, "%g", 1e6 / IspClockHz(*project.ispClock));
        args.insert(args.end(), {"-B", period});
    }
    if (project.verifyFlash == false && project.verifyEEPROM == false)
        args.push_back("-V");
    const auto fileOperation = [&args](const char* memory, const wxString& file) {
        if (file.empty())
            return;
        const FileFormat format = DetectFileFormat(file);
        const char* type = format == FileFormat::Elf       ? "e"
                           : format == FileFormat::SRecord ? "s"
                           : format == FileFormat::Binary  ? "r"
                                                           : "i";
        args.push_back("-U");
        args.push_back(std::string(memory) + ":w:" + std::string(file.utf8_str()) + ":" + type);
    };
    fileOperation("flash", project.flashFile);
    fileOperation("eeprom", project.eepromFile);
    const char* const memories[] = {"lfuse", "hfuse", "efuse", "lock"};
    for (size_t i = 0; i < 4; ++i)
    {
        if (!project.fuses[i].write)
            continue;
        char operation[32];
        std::snprintf(operation, sizeof operation, "%s:w:0x%02X:m", memories[i], *project.fuses[i].value);
        args.insert(args.end(), {"-U", operation});
    }
    return args;
}

std::string ShellCommandLine(const std::string& program, const std::vector<std::string>& args)
{
    std::string line = program;
    for (const std::string& word : args)
    {
        const bool plain = !word.empty() && word.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                                                   "0123456789-_.:/+=,@%") == std::string::npos;
        std::string quoted = word;
        if (!plain)
        {
            quoted = "'";
            for (char c : word)
                quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
            quoted += "'";
        }
        line += " " + quoted;
    }
    return line;
}
