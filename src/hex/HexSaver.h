#pragma once

#include <cstdint>
#include <string>

#include <wx/string.h>

// Whether a save to `path` may go ahead: a new file, or a regular file the
// user may write (through links); otherwise false with the reason.
bool CanSaveHexFile(const wxString& path, wxString* reason = nullptr);

// Writes image[0 .. size-1] to `path` as Intel HEX. A link is followed and
// its target replaced. The text goes to a temporary file beside the file,
// renamed into place only when complete, so a failed save leaves an existing
// file as it was; when no temporary file can be made there (a folder that
// takes no new file, no free inodes) the save fails and nothing is written.
// Anything that is not a regular file is refused. On failure `reason` (when
// given) says why.
bool SaveHexFile(const wxString& path, const uint8_t* image, uint32_t size, wxString* reason = nullptr);

// Writes `contents` to `path` by the same rules as SaveHexFile: any file
// format the program saves goes through here.
bool SaveFileContents(const wxString& path, const std::string& contents, wxString* reason = nullptr);

// The two file names a save writes for one chosen name.
struct HexSaveNames
{
    wxString flash;  // ends in "hex"
    wxString eeprom; // ends in "eep"
};

// A chosen name with a three-character extension after a dot ("fw.hex",
// "fw.txt") gets that extension replaced; any other name keeps all its
// characters and gets ".hex" / ".eep" appended.
HexSaveNames MakeHexSaveNames(const wxString& chosen);
