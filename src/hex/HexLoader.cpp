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
        if (!std::getline(in, line))
        {
            LogLoadError(_("Abnormal End of HEX File. In Func DUZAvidFrm::LoadHexFile()"));
            return HEX_LOAD_CORRUPT;
        }
        ++lineNumber;

        CHexRecord record;
        if (ParseCheckedRecord(line.data(), line.size(), record) != HexLineFault::None)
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
