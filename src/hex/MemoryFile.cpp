#include "hex/MemoryFile.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/intl.h>

#include "chips/AVRChip.h"
#include "hex/HexRecord.h"
#include "hex/HexSaver.h"
#include "hex/InputFile.h"

namespace
{
constexpr uint8_t BLANK = 0xFF;
// The longest S-record line: "S3", a count byte and 255 bytes as two digits
// each, and a carriage return.
constexpr size_t kMaxSRecordLine = 2 + 2 * 256 + 1;

FileFormat FormatByExtension(const wxString& path)
{
    const wxString ext = wxFileName(path).GetExt().Lower();
    if (ext == "hex" || ext == "eep" || ext == "ihx")
        return FileFormat::IntelHex;
    if (ext == "elf")
        return FileFormat::Elf;
    if (ext == "srec" || ext == "s19" || ext == "s28" || ext == "s37" || ext == "mot")
        return FileFormat::SRecord;
    if (ext == "bin")
        return FileFormat::Binary;
    return FileFormat::Unknown;
}

// The bytes of one S-record line after its "Sn"; false on a character that
// is no digit or an odd number of digits.
bool DecodeBytes(const std::string& digits, std::vector<uint8_t>& bytes)
{
    if (digits.size() % 2)
        return false;
    bytes.clear();
    for (size_t i = 0; i < digits.size(); i += 2)
    {
        const int high = HexDigit(digits[i]);
        const int low = HexDigit(digits[i + 1]);
        if (high < 0 || low < 0)
            return false;
        bytes.push_back(static_cast<uint8_t>(high * 16 + low));
    }
    return true;
}

const char* MemoryWord(FileMemory memory) { return memory == FileMemory::Flash ? "flash" : "EEPROM"; }

MemoryFileLoad LoadElf(const wxString& path, FileMemory memory, uint8_t* image, uint32_t size, const CAVRChip* chip)
{
    MemoryFileLoad load;
    load.format = FileFormat::Elf;
    load.result = HEX_LOAD_CORRUPT;
    AvrElfImage elf;
    if (!ReadAvrElf(path, elf, load.reason))
        return load;
    if (chip && !CheckElfFitsChip(elf, *chip, load.reason))
        return load;
    const std::vector<uint8_t>& bytes = memory == FileMemory::Flash ? elf.flash : elf.eeprom;
    if (bytes.empty())
    {
        load.reason = memory == FileMemory::Flash ? _("This ELF file has no flash data")
                                                  : _("This ELF file has no EEPROM data");
        return load;
    }
    if (bytes.size() > size)
    {
        load.reason = wxString::Format(_("The ELF file's %s data (%zu bytes) does not fit the %u bytes of the memory"),
                                       MemoryWord(memory), bytes.size(), size);
        load.result = HEX_LOAD_TOO_LARGE;
        return load;
    }
    std::fill(image, image + size, BLANK);
    std::copy(bytes.begin(), bytes.end(), image);
    load.result = HEX_LOAD_OK;
    load.elf = std::move(elf);
    return load;
}
}

FileFormat DetectFileFormat(const wxString& path)
{
    // Raw bytes may begin with anything, a colon included: the name says
    // what a .bin file is.
    if (FormatByExtension(path) == FileFormat::Binary)
        return FileFormat::Binary;
    // Only a regular file is looked into: a pipe would be waited on.
    char head[4] = {};
    ssize_t got = 0;
    const int fd = open(path.fn_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    struct stat info;
    if (fd >= 0 && fstat(fd, &info) == 0 && S_ISREG(info.st_mode))
        got = read(fd, head, sizeof head);
    if (fd >= 0)
        close(fd);
    if (got >= 1 && head[0] == ':')
        return FileFormat::IntelHex;
    if (got == 4 && std::memcmp(head, "\x7F" "ELF", 4) == 0)
        return FileFormat::Elf;
    if (got >= 2 && head[0] == 'S' && head[1] >= '0' && head[1] <= '9')
        return FileFormat::SRecord;
    return FormatByExtension(path);
}

MemoryFileLoad LoadMemoryFile(const wxString& path, FileMemory memory, uint8_t* image, uint32_t size,
                              const CAVRChip* chip)
{
    MemoryFileLoad load;
    bool missing = false;
    load.reason = InputFileProblem(path, &missing);
    if (missing)
    {
        std::fill(image, image + size, BLANK);
        load.format = FormatByExtension(path);
        return load;
    }
    if (!load.reason.empty())
    {
        // What it is, rather than "not found": nothing of it is taken.
        load.format = FormatByExtension(path);
        return load;
    }
    load.format = DetectFileFormat(path);
    switch (load.format)
    {
    case FileFormat::IntelHex:
        load.result = LoadHexFile(path, image, size);
        return load;
    case FileFormat::Elf:
        return LoadElf(path, memory, image, size, chip);
    case FileFormat::SRecord:
    {
        std::vector<uint8_t> bytes(size);
        load.result = LoadSRecordFile(path, bytes.data(), size, load.reason);
        if (load.result == HEX_LOAD_OK)
            std::copy(bytes.begin(), bytes.end(), image);
        return load;
    }
    case FileFormat::Binary:
        load.result = LoadBinaryFile(path, image, size, load.reason);
        return load;
    case FileFormat::Unknown:
        break;
    }
    load.result = HEX_LOAD_CORRUPT;
    load.reason = wxString::Format(_("%s is not an Intel HEX, ELF or S-record file, nor a binary file named .bin"),
                                   wxFileName(path).GetFullName());
    return load;
}

HexLoadResult LoadSRecordFile(const wxString& path, uint8_t* image, uint32_t size, wxString& reason)
{
    std::fill(image, image + size, BLANK);
    std::ifstream in(path.fn_str(), std::ios::binary);
    if (!in)
        return HEX_LOAD_NOT_FOUND;
    const auto corrupt = [&reason](unsigned line) {
        reason = wxString::Format(_("Corrupt S-record file (line %u)"), line);
        return HEX_LOAD_CORRUPT;
    };
    std::string line;
    std::vector<uint8_t> bytes;
    unsigned lineNumber = 0;
    while (true)
    {
        // Bounded reading: a line longer than the longest record stops here.
        line.clear();
        int c = 0;
        while ((c = in.get()) != EOF && c != '\n' && line.size() <= kMaxSRecordLine)
            line.push_back(static_cast<char>(c));
        if (c == EOF && line.empty())
            break;
        ++lineNumber;
        if (line.size() > kMaxSRecordLine)
            return corrupt(lineNumber);
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
            line.pop_back();
        if (line.empty())
            continue;
        if (line.size() < 4 || line[0] != 'S' || line[1] < '0' || line[1] > '9' ||
            !DecodeBytes(line.substr(2), bytes))
            return corrupt(lineNumber);
        // The count covers the address, the data and the checksum, and the
        // checksum makes the sum of all of them 0xFF.
        if (bytes[0] + 1u != bytes.size())
            return corrupt(lineNumber);
        unsigned sum = 0;
        for (uint8_t b : bytes)
            sum += b;
        if ((sum & 0xFF) != 0xFF)
            return corrupt(lineNumber);

        const char type = line[1];
        const size_t addressLength = (type == '1' || type == '9' || type == '0' || type == '5') ? 2
                                     : (type == '2' || type == '8' || type == '6')               ? 3
                                     : (type == '3' || type == '7')                              ? 4
                                                                                                 : 0;
        if (addressLength == 0 || bytes.size() < 2 + addressLength)
            return corrupt(lineNumber);
        if (type == '7' || type == '8' || type == '9')
            return HEX_LOAD_OK;
        if (type != '1' && type != '2' && type != '3')
            continue;
        uint64_t address = 0;
        for (size_t i = 1; i <= addressLength; ++i)
            address = address * 256 + bytes[i];
        const size_t dataLength = bytes.size() - 2 - addressLength;
        if (address + dataLength > size)
        {
            reason = wxString::Format(_("The S-record file has data at 0x%llX, past the %u bytes of the memory (line %u)"),
                                      static_cast<unsigned long long>(address + dataLength - 1), size, lineNumber);
            return HEX_LOAD_TOO_LARGE;
        }
        std::memcpy(image + address, bytes.data() + 1 + addressLength, dataLength);
    }
    // Files without a closing record are common; the data records checked out.
    if (lineNumber == 0)
    {
        reason = _("The S-record file is empty");
        return HEX_LOAD_CORRUPT;
    }
    return HEX_LOAD_OK;
}

HexLoadResult LoadBinaryFile(const wxString& path, uint8_t* image, uint32_t size, wxString& reason)
{
    std::ifstream in(path.fn_str(), std::ios::binary);
    if (!in)
        return HEX_LOAD_NOT_FOUND;
    std::vector<char> bytes(size_t(size) + 1);
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    const size_t got = static_cast<size_t>(in.gcount());
    if (got > size)
    {
        reason = wxString::Format(_("This binary file is larger than the %u bytes of the memory"), size);
        return HEX_LOAD_TOO_LARGE;
    }
    std::fill(image, image + size, BLANK);
    std::memcpy(image, bytes.data(), got);
    return HEX_LOAD_OK;
}

bool SaveBinaryFile(const wxString& path, const uint8_t* image, uint32_t size, wxString* reason)
{
    uint32_t end = size;
    while (end > 0 && image[end - 1] == BLANK)
        --end;
    return SaveFileContents(path, std::string(reinterpret_cast<const char*>(image), end), reason);
}
