#include "hex/HexLoader.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <string>

#include <wx/filefn.h>
#include <wx/intl.h>

#include "hex/HexLog.h"
#include "hex/HexRecord.h"

namespace
{
void LogLoadError(const wxString& text)
{
    LogHexError("DUZAvidFrm", "LoadHexFile", text);
}

// The longest sound line: a colon and 5 + 255 bytes as two digits each, and
// a carriage return before the line feed.
constexpr size_t kMaxLineLength = 1 + 2 * (5 + 255) + 1;

enum class LineRead
{
    Line,
    EndOfFile,
    TooLong,
};

// Reads up to the next line feed (not kept). A line without a line feed
// before the end of the file still counts. A line that grows past the
// longest sound one stops the reading there, so memory stays bounded
// whatever the file holds.
LineRead ReadLine(std::istream& in, std::string& line)
{
    line.clear();
    std::streambuf* buffer = in.rdbuf();
    bool readAny = false;
    for (;;)
    {
        const int c = buffer->sbumpc();
        if (c == std::char_traits<char>::eof())
            return readAny ? LineRead::Line : LineRead::EndOfFile;
        readAny = true;
        if (c == '\n')
            return LineRead::Line;
        if (line.size() == kMaxLineLength)
            return LineRead::TooLong;
        line.push_back(static_cast<char>(c));
    }
}
}

HexLoadResult LoadHexFile(const wxString& path, uint8_t* image, uint32_t size)
{
    std::fill(image, image + size, 0xFF);

    if (!wxFileExists(path))
        return HEX_LOAD_NOT_FOUND;
    std::ifstream in(path.fn_str(), std::ios::binary);
    if (!in)
    {
        LogLoadError(_("Cannot Open HEX File. In Func DUZAvidFrm::LoadHexFile()"));
        return HEX_LOAD_NOT_FOUND;
    }

    uint32_t segment = 0;
    uint32_t upper = 0;
    unsigned lineNumber = 0;
    for (std::string line;;)
    {
        // Records are read line by line; an end record without a line
        // feed after it still counts.
        const LineRead read = ReadLine(in, line);
        if (read == LineRead::EndOfFile)
        {
            LogLoadError(_("Abnormal End of HEX File. In Func DUZAvidFrm::LoadHexFile()"));
            return HEX_LOAD_CORRUPT;
        }
        ++lineNumber;

        CHexRecord record;
        if (read == LineRead::TooLong || ParseCheckedRecord(line.data(), line.size(), record) != HexLineFault::None)
        {
            LogLoadError(wxString::Format(_("%s (line %u)"),
                                          _("Invalid Hex line. In Func DUZAvidFrm::LoadHexFile()"),
                                          lineNumber));
            return HEX_LOAD_CORRUPT;
        }

        switch (record.m_nType)
        {
        case HEX_REC_EXT_SEGMENT:
            segment = record.m_Data[0] * 256u + record.m_Data[1];
            break;
        case HEX_REC_EXT_LINEAR:
            upper = record.m_Data[0] * 256u + record.m_Data[1];
            break;
        case HEX_REC_DATA:
        {
            const uint64_t address = uint64_t(upper) * 65536 + uint64_t(segment) * 16 +
                                     static_cast<uint32_t>(record.m_nAddress);
            if (address + record.m_nCount > size)
                return HEX_LOAD_TOO_LARGE;
            std::memcpy(image + address, record.m_Data, record.m_nCount);
            break;
        }
        case HEX_REC_EOF:
            return HEX_LOAD_OK;
        default:
            break;
        }
    }
}
