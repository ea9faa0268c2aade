#include "ConsoleFiles.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/intl.h>

#include "hex/HexSaver.h"
#include "hex/InputFile.h"
#include "hex/HexWriter.h"
#include "hex/SRecordWriter.h"
#include "misc/FileNames.h"

namespace
{
std::string Lower(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// An existing file that is not a regular file (a terminal, /dev/stdout, a pipe).
bool IsSpecialFile(const std::string& name)
{
    struct stat info;
    return stat(name.c_str(), &info) == 0 && !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode);
}

std::string Number(OutputFormat format, uint8_t value)
{
    char text[16];
    switch (format)
    {
    case OutputFormat::HexList:
        std::snprintf(text, sizeof text, "0x%x", value);
        return text;
    case OutputFormat::OctalList:
        std::snprintf(text, sizeof text, value < 8 ? "%o" : "0%o", value);
        return text;
    case OutputFormat::BinaryList:
    {
        std::string bits = "0b";
        bool started = false;
        for (int bit = 7; bit >= 0; --bit)
        {
            const bool set = (value >> bit) & 1;
            started = started || set || bit == 0;
            if (started)
                bits += set ? '1' : '0';
        }
        return bits;
    }
    default:
        return std::to_string(value);
    }
}
}

std::optional<OutputFormat> OutputFormatOfName(const std::string& name)
{
    const size_t dot = name.rfind('.');
    const size_t slash = name.rfind('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return std::nullopt;
    const std::string extension = Lower(name.substr(dot + 1));
    if (extension == "bin")
        return OutputFormat::Raw;
    if (extension == "srec" || extension == "s19")
        return OutputFormat::SRecord;
    if (extension == "hex" || extension == "ihx" || extension == "eep")
        return OutputFormat::IntelHex;
    return std::nullopt;
}

std::string FormatImage(OutputFormat format, const uint8_t* image, size_t size)
{
    std::string out;
    switch (format)
    {
    case OutputFormat::IntelHex:
        WriteHexRecords(image, size, out);
        return out;
    case OutputFormat::SRecord:
        WriteSRecords(image, size, out);
        return out;
    default:
        break;
    }
    if (format == OutputFormat::Raw)
        return std::string(reinterpret_cast<const char*>(image), size);
    if (size == 0)
        return out;
    for (size_t i = 0; i < size; ++i)
        out += (i ? "," : "") + Number(format, image[i]);
    return out + "\n";
}

bool CanWriteOutput(const std::string& name, wxString& reason)
{
    if (IsStandardStream(name))
        return true;
    if (IsSpecialFile(name))
    {
        if (access(name.c_str(), W_OK) == 0)
            return true;
        reason = wxString::FromUTF8(std::strerror(errno));
        return false;
    }
    return CanSaveHexFile(FileNameFromArgument(name), &reason);
}

bool WriteOutput(const std::string& name, const std::string& contents, std::FILE* standardOutput, wxString& reason)
{
    if (IsStandardStream(name) || IsSpecialFile(name))
    {
        std::FILE* file = IsStandardStream(name) ? standardOutput : std::fopen(name.c_str(), "wb");
        if (!file)
        {
            reason = wxString::FromUTF8(std::strerror(errno));
            return false;
        }
        const bool written = std::fwrite(contents.data(), 1, contents.size(), file) == contents.size() &&
                             std::fflush(file) == 0;
        if (!written)
            reason = wxString::FromUTF8(std::strerror(errno));
        if (file != standardOutput)
            std::fclose(file);
        return written;
    }
    return SaveFileContents(FileNameFromArgument(name), contents, &reason);
}

StandardInputFile::~StandardInputFile()
{
    if (!m_path.empty())
        wxRemoveFile(m_path);
}

bool StandardInputFile::Take(std::FILE* input, wxString& reason)
{
    std::string contents;
    char buffer[65536];
    size_t count;
    // Bounded as a named file is: a stream that never ends is no program.
    while ((count = std::fread(buffer, 1, sizeof buffer, input)) > 0)
    {
        contents.append(buffer, count);
        if (contents.size() > kMaxMemoryFileBytes)
        {
            reason = "standard input: " + wxString::Format(_("larger than %d MiB, more than a program for any chip"),
                                                           static_cast<int>(kMaxMemoryFileBytes >> 20));
            return false;
        }
    }
    if (std::ferror(input))
    {
        reason = "cannot read standard input";
        return false;
    }
    m_path = wxFileName::CreateTempFileName("vornix-stdin");
    if (m_path.empty())
    {
        reason = "cannot make a temporary file for standard input";
        return false;
    }
    std::FILE* file = std::fopen(m_path.fn_str(), "wb");
    bool written = file && std::fwrite(contents.data(), 1, contents.size(), file) == contents.size();
    if (file && std::fclose(file) != 0)
        written = false;
    if (!written)
        reason = "cannot copy standard input into " + m_path;
    return written;
}

const char* const kNoFlashData = "the file holds no flash data; writing it would only erase the chip (the erase "
                                 "command does that)";

bool ImageBlank(const uint8_t* image, size_t size)
{
    return std::all_of(image, image + size, [](uint8_t b) { return b == 0xFF; });
}
