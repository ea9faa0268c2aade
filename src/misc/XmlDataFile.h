#pragma once

#include <cstddef>

#include <wx/string.h>

class wxXmlDocument;

// Loading the program's XML data files (chips, fuse layouts, clock systems)
// so that no file, however made, can crash or stall the program: the XML
// document class frees its tree recursively and joins the pieces of a text
// and a long token's re-reads in quadratic time, so the bytes are checked
// against these limits first, in one pass of the same parser, and only a
// file within all of them reaches the document class. Each limit lies far
// above what the shipped files need (under 50 KB, 4 levels, 70 characters).
constexpr size_t kMaxXmlFileBytes = 1024 * 1024;
constexpr int kMaxXmlDepth = 64;
// A tag with its attributes, one attribute value, one text, a comment or a
// processing instruction.
constexpr size_t kMaxXmlItemBytes = 4096;
// Attributes of one element; lines, references and other pieces of one text.
constexpr int kMaxXmlParts = 64;

enum class XmlDataStatus
{
    Loaded,
    CannotOpen,
    NotWellFormed,
    // Not a regular file, too large, too deep, too long, too many parts.
    OverLimit,
};

struct XmlDataResult
{
    XmlDataStatus status = XmlDataStatus::CannotOpen;
    // For the log, naming the file (and the limit): empty when loaded.
    wxString message;

    // The message without its full stop, to go inside another sentence.
    wxString Reason() const;
};

// Loads the file into `doc` as the document class would (UTF-8, no flags),
// or leaves `doc` empty and says why. Logs nothing itself.
XmlDataResult LoadXmlDataFile(const wxString& path, wxXmlDocument& doc);
