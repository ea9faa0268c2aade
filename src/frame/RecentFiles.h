#pragma once

#include <wx/string.h>

// The recent-files list of the main window: entry 0 is the most recent.
constexpr int kRecentFileCount = 10;
using RecentFileList = wxString[kRecentFileCount];

// A stored entry as the list holds it: one that reads as empty (nothing, or
// blanks only) is an unused entry and becomes `none`.
wxString StoredRecentFileEntry(const wxString& stored, const wxString& none);

// Moves entry `index` to the top; the entries above it move down one place
// and the others keep theirs.
void MoveRecentFileToTop(RecentFileList& list, int index);

// Puts `path` at the top. An entry with exactly the same text moves up;
// otherwise every entry moves down and the oldest is dropped.
void AddRecentFileEntry(RecentFileList& list, const wxString& path);
