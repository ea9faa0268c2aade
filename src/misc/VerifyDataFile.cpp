#include "misc/VerifyDataFile.h"

#include <wx/msgdlg.h>

#include "misc/DataFiles.h"

bool VerifyDataFile(wxWindow* parent, const wxString& path, const wxString& expectedDigest)
{
    const DataFileStatus status = CheckDataFile(path, expectedDigest);
    if (status == DataFileStatus::Unaltered)
        return true;
    const DataFileMessage text = DataFileFailureMessage(status, path);
    wxMessageBox(text.message, text.caption, wxOK | wxICON_ERROR | wxCENTRE, parent);
    return false;
}

bool VerifyDataFiles(wxWindow* parent)
{
    bool allValid = true;
    for (const DataFileEntry& file : CheckedDataFiles())
        allValid = VerifyDataFile(parent, file.path, file.expectedDigest) && allValid;
    return allValid;
}
