#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include <wx/string.h>

// How a read's bytes are written out.
enum class OutputFormat
{
    IntelHex,
    SRecord,
    Raw,
    // avrdude's number lists: one line, values separated by commas.
    HexList,
    DecimalList,
    OctalList,
    BinaryList,
};

// The format an output file's name asks for: .bin raw, .srec/.s19 S-record,
// .hex/.ihx/.eep Intel HEX, in any case; none for any other name.
std::optional<OutputFormat> OutputFormatOfName(const std::string& name);

// The bytes as that format writes them; HEX and S-records leave out blocks
// that are all 0xFF, raw and the number lists write every byte.
std::string FormatImage(OutputFormat format, const uint8_t* image, size_t size);

// Whether the name stands for standard input or output ("-").
inline bool IsStandardStream(const std::string& name)
{
    return name == "-";
}

// "-" and /dev/stdout: written to standard output as it is, never through a
// temporary file beside it.
inline bool StandsForStandardOutput(const std::string& name)
{
    return name == "-" || name == "/dev/stdout";
}

// Whether an output file can be written: "-", a device or pipe that opens for
// writing, or what the program's one save accepts; false with the reason.
bool CanWriteOutput(const std::string& name, wxString& reason);

// Writes the contents: "-" to `standardOutput`, a file that is no regular file
// (/dev/stdout, a pipe) in place, any other through the program's one save
// (a temporary file renamed into place).
bool WriteOutput(const std::string& name, const std::string& contents, std::FILE* standardOutput, wxString& reason);

// Standard input whole in a temporary file, so the loaders, which read by
// name, can take it; removed when the object goes.
class StandardInputFile
{
public:
    StandardInputFile() = default;
    StandardInputFile(const StandardInputFile&) = delete;
    StandardInputFile& operator=(const StandardInputFile&) = delete;
    ~StandardInputFile();
    // False with the reason when standard input cannot be read or copied.
    bool Take(std::FILE* input, wxString& reason);
    const wxString& Path() const { return m_path; }

private:
    wxString m_path;
};

// A flash image with no data: writing it would only erase the chip.
extern const char* const kNoFlashData;
bool ImageBlank(const uint8_t* image, size_t size);
