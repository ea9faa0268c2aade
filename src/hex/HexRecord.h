#pragma once

#include <cstdint>

#include <wx/string.h>

// Value of up to five hexadecimal characters (either case). Characters that
// are not hexadecimal digits count as 0 in their place; a text of six or more
// characters is logged as an error and gives 0.
int HexToInt(const wxString& text);

// Value of one hexadecimal digit (either case), -1 for any other character.
int HexDigit(char c);

// One line of an Intel HEX file split into its fields.
class CHexRecord
{
public:
    // Fills the fields from a line ":CCAAAATTDD...". Only the leading colon
    // is checked: neither the line's length nor its checksum is looked at,
    // and anything after the data bytes is ignored.
    bool ParseRecord(const wxString& line);

    uint8_t m_nCount = 0;
    int32_t m_nAddress = 0;
    uint8_t m_nType = 0;
    uint8_t m_Data[256] = {};
};

// Record types.
enum : uint8_t
{
    HEX_REC_DATA = 0x00,
    HEX_REC_EOF = 0x01,
    HEX_REC_EXT_SEGMENT = 0x02,
    HEX_REC_EXT_LINEAR = 0x04,
};

// Outcome of the strict reading of a line used when loading files.
enum class HexLineFault
{
    None,
    NoColon,
    BadCharacter, // something other than hexadecimal digits after the colon
    BadLength,    // too short, not as long as its byte count says, or a count its type cannot have
    BadChecksum,
};

// Strict reading of one line (without its line end; trailing blanks and CRs
// are allowed): the fields are filled only when the line is sound. Loading
// uses this so that damaged data never reaches a chip.
HexLineFault ParseCheckedRecord(const char* line, size_t length, CHexRecord& record);
