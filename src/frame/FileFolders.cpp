#include "frame/FileFolders.h"

#include <wx/confbase.h>
#include <wx/filefn.h>
#include <wx/filename.h>

namespace
{
const char* FolderKey(FileKind kind)
{
    return kind == FileKind::EEPROM ? "/State/Folders/EEPROM" : "/State/Folders/Flash";
}

bool SameFolder(const wxString& a, const wxString& b)
{
    return wxFileName::DirName(a).SameAs(wxFileName::DirName(b));
}
}

wxString StartFolder(wxConfigBase& store, FileKind kind, const wxString& home, const wxString& dataFolder)
{
    const bool expand = store.IsExpandingEnvVars();
    store.SetExpandEnvVars(false);
    const wxString stored = store.Read(FolderKey(kind), wxString());
    store.SetExpandEnvVars(expand);
    if (!stored.empty() && wxDirExists(stored) && !SameFolder(stored, dataFolder))
        return stored;
    return home;
}

void RememberFolder(wxConfigBase& store, FileKind kind, const wxString& chosenPath)
{
    const wxString folder = wxFileName(chosenPath).GetPath();
    if (!folder.empty())
        store.Write(FolderKey(kind), folder);
}

int FilterIndexFor(FileKind kind)
{
    // "Standard Intel HEX Files", "EEPROM Files", then ELF, S-record,
    // binary and all files.
    return kind == FileKind::EEPROM ? 1 : 0;
}
