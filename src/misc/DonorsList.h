#pragma once

#include <optional>
#include <string>

#include <wx/string.h>

// The list of recent donors: a UTF-16 little-endian text file on the
// maker's web server, shown in the donation appeal and kept in the user's
// cache folder for when the server cannot be reached.

// Where the server is: the maker's host on port 80, unless the environment
// variable VORNIX_DONORS_SERVER gives "host:port" (tests point it at a
// server of their own).
struct DonorsServer
{
    std::string host;
    int port;
};
DonorsServer DonorsServerAddress();
constexpr const char* kDonorsPath = "/donors.txt";

// The text of a downloaded list: read in pieces of 80 bytes, each taken as
// 40 UTF-16 little-endian characters, the last piece cut after its last
// whole character. A byte-order mark at the start is dropped; line ends
// become LF. A body that is not such a text (a lone surrogate, a NUL or
// another control character than tab and line ends, a bidirectional
// embedding, override or isolate, a non-character) or has no line end (a
// page or 8-bit text read as UTF-16) is refused as a whole: nothing.
std::optional<wxString> DecodeDonorsList(const std::string& body);

// $XDG_CACHE_HOME/vornix-avr/donons.txt ($HOME/.cache when unset).
wxString DonorsCachePath();

// Replaces the saved copy (UTF-8) in one step: a temporary file beside it,
// flushed, renamed over it. The old copy stays as it was when this fails.
bool SaveDonorsCache(const wxString& text);

// The saved copy, or nothing when there is none or it is not UTF-8 text.
std::optional<wxString> LoadDonorsCache();
