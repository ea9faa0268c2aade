#pragma once

#include <cstddef>
#include <vector>

#include <wx/string.h>

// A data file of the program that must be present and unaltered at start,
// with the digest of the file as shipped (64 lower-case hexadecimal
// characters).
struct DataFileEntry
{
    const char* path;
    const char* expectedDigest;
};

// The five checked files in the order they are checked: splash, banner,
// About picture, donation page, donation picture. The digests are taken
// from the data folder by the build.
const std::vector<DataFileEntry>& CheckedDataFiles();

// The checked files are pictures and a page of some 100 KB; anything larger
// is not one of them.
constexpr size_t kMaxCheckedFileBytes = 4 * 1024 * 1024;

enum class DataFileStatus
{
    Unaltered,
    Missing,
    // Altered or unreadable: a read error midway counts as an alteration, as
    // does anything but a regular file of at most kMaxCheckedFileBytes.
    Tampered,
};

// Compares the file's digest with the expected text, exactly (case counts).
DataFileStatus CheckDataFile(const wxString& path, const wxString& expectedDigest);

// What the user is told about a failed file: the message and its caption,
// translated. Empty texts for an unaltered file.
struct DataFileMessage
{
    wxString message;
    wxString caption;
};
DataFileMessage DataFileFailureMessage(DataFileStatus status, const wxString& path);
