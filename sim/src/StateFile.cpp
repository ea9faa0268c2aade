#include "StateFile.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <utility>

#include "ReplaceFile.h"

namespace usbasp_sim
{
namespace
{
const char kMagic[] = "usbasp-sim-state 1";

uint32_t Fnv1a(const std::string& bytes)
{
    uint32_t h = 2166136261u;
    for (unsigned char c : bytes)
    {
        h ^= c;
        h *= 16777619u;
    }
    return h;
}

std::string Body(const Target& t)
{
    std::ostringstream s;
    char fuses[40];
    std::snprintf(fuses, sizeof fuses, "fuses %02X %02X %02X %02X\n", t.fuses[0], t.fuses[1], t.fuses[2], t.lock);
    s << kMagic << "\n"
      << "chip " << t.GetPart().name << "\n"
      << fuses
      << "flash " << t.flash.size() << "\n";
    s.write(reinterpret_cast<const char*>(t.flash.data()), t.flash.size());
    s << "\neeprom " << t.eeprom.size() << "\n";
    s.write(reinterpret_cast<const char*>(t.eeprom.data()), t.eeprom.size());
    s << "\n";
    return s.str();
}

void MakeParents(const std::string& path)
{
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
        mkdir(path.substr(0, slash).c_str(), 0755);
}

bool ReadBlock(std::istream& in, const char* name, std::vector<uint8_t>& into)
{
    std::string line;
    if (!std::getline(in, line))
        return false;
    std::istringstream words(line);
    std::string word;
    size_t size = 0;
    if (!(words >> word >> size) || word != name || size != into.size())
        return false;
    in.read(reinterpret_cast<char*>(into.data()), size);
    return static_cast<size_t>(in.gcount()) == size && in.get() == '\n';
}
}

LoadResult LoadState(const std::string& path, Target& target)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return LoadResult::Missing;
    std::string all((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const size_t tail = all.rfind("checksum ");
    if (tail == std::string::npos)
        return LoadResult::Damaged;
    unsigned stored = 0;
    if (std::sscanf(all.c_str() + tail, "checksum %8x", &stored) != 1)
        return LoadResult::Damaged;
    all.resize(tail);
    if (stored != Fnv1a(all))
        return LoadResult::Damaged;

    std::istringstream in(all);
    std::string line;
    if (!std::getline(in, line) || line != kMagic)
        return LoadResult::Damaged;
    if (!std::getline(in, line) || line.compare(0, 5, "chip ") != 0)
        return LoadResult::Damaged;
    if (line.substr(5) != target.GetPart().name)
        return LoadResult::OtherChip;
    unsigned f[4];
    if (!std::getline(in, line) || std::sscanf(line.c_str(), "fuses %2x %2x %2x %2x", &f[0], &f[1], &f[2], &f[3]) != 4)
        return LoadResult::Damaged;
    Target loaded(target.GetPart());
    if (!ReadBlock(in, "flash", loaded.flash) || !ReadBlock(in, "eeprom", loaded.eeprom))
        return LoadResult::Damaged;
    target.flash = std::move(loaded.flash);
    target.eeprom = std::move(loaded.eeprom);
    for (int i = 0; i < 3; ++i)
        target.fuses[i] = static_cast<uint8_t>(f[i]);
    target.lock = static_cast<uint8_t>(f[3]);
    return LoadResult::Loaded;
}

bool SaveState(const std::string& path, const Target& target, std::string& error)
{
    std::string data = Body(target);
    char sum[24];
    std::snprintf(sum, sizeof sum, "checksum %08x\n", Fnv1a(data));
    data += sum;

    MakeParents(path);
    return ReplaceFile(path, data, error);
}

}
