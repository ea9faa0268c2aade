#include "misc/XmlDataFile.h"

#include <cerrno>
#include <cstring>

#include <expat.h>
#include <wx/intl.h>
#include <wx/log.h>
#include <wx/mstream.h>
#include <wx/xml/xml.h>

#include "misc/BoundedRead.h"

namespace
{
enum class Limit
{
    None,
    Depth,
    Length,
    Parts,
};

struct Scan
{
    XML_Parser parser = nullptr;
    int depth = 0;
    // The text since the last tag, counted from its first piece that is not
    // only white space, as the document class keeps it.
    bool inText = false;
    size_t textBytes = 0;
    int textParts = 0;
    Limit hit = Limit::None;
    unsigned long line = 0;
};

void Stop(Scan& scan, Limit limit)
{
    if (scan.hit != Limit::None)
        return;
    scan.hit = limit;
    scan.line = XML_GetCurrentLineNumber(scan.parser);
    XML_StopParser(scan.parser, XML_FALSE);
}

void EndText(Scan& scan)
{
    scan.inText = false;
    scan.textBytes = 0;
    scan.textParts = 0;
}

void XMLCALL OnStart(void* data, const XML_Char*, const XML_Char** attributes)
{
    Scan& scan = *static_cast<Scan*>(data);
    EndText(scan);
    if (++scan.depth > kMaxXmlDepth)
        return Stop(scan, Limit::Depth);
    if (static_cast<size_t>(XML_GetCurrentByteCount(scan.parser)) > kMaxXmlItemBytes)
        return Stop(scan, Limit::Length);
    int count = 0;
    for (const XML_Char** a = attributes; *a; a += 2)
    {
        // Values count as expanded: a short reference can stand for much.
        if (std::strlen(a[1]) > kMaxXmlItemBytes)
            return Stop(scan, Limit::Length);
        if (++count > kMaxXmlParts)
            return Stop(scan, Limit::Parts);
    }
}

void XMLCALL OnEnd(void* data, const XML_Char*)
{
    Scan& scan = *static_cast<Scan*>(data);
    EndText(scan);
    --scan.depth;
}

void XMLCALL OnText(void* data, const XML_Char* text, int length)
{
    Scan& scan = *static_cast<Scan*>(data);
    if (!scan.inText)
    {
        bool white = true;
        for (int i = 0; i < length && white; ++i)
            white = text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r';
        if (white)
            return;
        scan.inText = true;
    }
    scan.textBytes += static_cast<size_t>(length);
    if (scan.textBytes > kMaxXmlItemBytes)
        return Stop(scan, Limit::Length);
    if (++scan.textParts > kMaxXmlParts)
        return Stop(scan, Limit::Parts);
}

void XMLCALL OnComment(void* data, const XML_Char* text)
{
    Scan& scan = *static_cast<Scan*>(data);
    if (std::strlen(text) > kMaxXmlItemBytes)
        Stop(scan, Limit::Length);
}

void XMLCALL OnInstruction(void* data, const XML_Char* target, const XML_Char* text)
{
    Scan& scan = *static_cast<Scan*>(data);
    if (std::strlen(target) + std::strlen(text) > kMaxXmlItemBytes)
        Stop(scan, Limit::Length);
}

// Any 8-bit encoding the document class would take is read here as
// Latin-1: the markup is ASCII in all of them, and only the markup counts.
int XMLCALL OnUnknownEncoding(void*, const XML_Char*, XML_Encoding* info)
{
    for (int i = 0; i < 256; ++i)
        info->map[i] = i;
    info->data = nullptr;
    info->convert = nullptr;
    info->release = nullptr;
    return XML_STATUS_OK;
}

class Parser
{
public:
    Parser() : m_parser(XML_ParserCreate(nullptr)) {}
    ~Parser()
    {
        if (m_parser)
            XML_ParserFree(m_parser);
    }
    Parser(const Parser&) = delete;
    Parser& operator=(const Parser&) = delete;
    XML_Parser get() const { return m_parser; }

private:
    XML_Parser m_parser;
};

XmlDataResult Refuse(XmlDataStatus status, const wxString& message)
{
    XmlDataResult result;
    result.status = status;
    result.message = message;
    return result;
}

// The whole text in one call: fed in pieces, the parser would read a long
// token again for every piece.
XmlDataResult CheckLimits(const wxString& path, const std::string& bytes)
{
    Parser parser;
    if (!parser.get())
        return Refuse(XmlDataStatus::CannotOpen, wxString::Format(_("Cannot read %s: %s."), path, wxSysErrorMsgStr(ENOMEM)));
    Scan scan;
    scan.parser = parser.get();
    XML_SetUserData(parser.get(), &scan);
    XML_SetElementHandler(parser.get(), OnStart, OnEnd);
    XML_SetCharacterDataHandler(parser.get(), OnText);
    XML_SetCommentHandler(parser.get(), OnComment);
    XML_SetProcessingInstructionHandler(parser.get(), OnInstruction);
    XML_SetUnknownEncodingHandler(parser.get(), OnUnknownEncoding, nullptr);
    const bool parsed =
        XML_Parse(parser.get(), bytes.data(), static_cast<int>(bytes.size()), XML_TRUE) == XML_STATUS_OK;
    const int line = static_cast<int>(scan.line);
    switch (scan.hit)
    {
    case Limit::Depth:
        return Refuse(XmlDataStatus::OverLimit,
                      wxString::Format(_("%s, line %d: elements are nested deeper than %d levels."), path,
                                       line, kMaxXmlDepth));
    case Limit::Length:
        return Refuse(XmlDataStatus::OverLimit,
                      wxString::Format(_("%s, line %d: a tag, attribute, text or comment is longer than %d bytes."),
                                       path, line, static_cast<int>(kMaxXmlItemBytes)));
    case Limit::Parts:
        return Refuse(XmlDataStatus::OverLimit,
                      wxString::Format(_("%s, line %d: a tag has more than %d attributes or a text more than %d "
                                         "lines or references."),
                                       path, line, kMaxXmlParts, kMaxXmlParts));
    case Limit::None:
        break;
    }
    if (!parsed)
        return Refuse(XmlDataStatus::NotWellFormed,
                      wxString::Format(_("%s is not well-formed XML: %s at line %d."), path,
                                       wxString::FromUTF8(XML_ErrorString(XML_GetErrorCode(parser.get()))),
                                       static_cast<int>(XML_GetCurrentLineNumber(parser.get()))));
    return XmlDataResult{XmlDataStatus::Loaded, wxString()};
}
}

wxString XmlDataResult::Reason() const
{
    wxString reason = message;
    if (reason.EndsWith("."))
        reason.RemoveLast();
    return reason;
}

XmlDataResult LoadXmlDataFile(const wxString& path, wxXmlDocument& doc)
{
    const BoundedRead file = ReadBoundedFile(path, kMaxXmlFileBytes);
    switch (file.status)
    {
    case BoundedReadStatus::CannotOpen:
    case BoundedReadStatus::ReadFailed:
        return Refuse(XmlDataStatus::CannotOpen,
                      wxString::Format(_("Cannot read %s: %s."), path, wxSysErrorMsgStr(file.error)));
    case BoundedReadStatus::NotRegular:
        return Refuse(XmlDataStatus::OverLimit, wxString::Format(_("%s is not a regular file."), path));
    case BoundedReadStatus::TooLarge:
        return Refuse(XmlDataStatus::OverLimit,
                      wxString::Format(_("%s is larger than %d KiB, the most a data file may hold."), path,
                                       static_cast<int>(kMaxXmlFileBytes / 1024)));
    case BoundedReadStatus::Read:
        break;
    }
    XmlDataResult checked = CheckLimits(path, file.bytes);
    if (checked.status != XmlDataStatus::Loaded)
        return checked;

    wxMemoryInputStream stream(file.bytes.data(), file.bytes.size());
    bool loaded = false;
    {
        // Its own reports name no file; ours below does.
        wxLogNull quiet;
        loaded = doc.Load(stream, "UTF-8", 0) && doc.GetRoot();
    }
    if (!loaded)
        return Refuse(XmlDataStatus::NotWellFormed,
                      wxString::Format(_("%s cannot be read as an XML document."), path));
    return checked;
}
