#include "misc/DataFiles.h"

#include <wx/intl.h>

#include "misc/DataFileDigests.h"
#include "misc/sha2.h"

const std::vector<DataFileEntry>& CheckedDataFiles()
{
    static const std::vector<DataFileEntry> files = {
        {"./Data/emulator.dll", kDigestEmulatorDll},
        {"./Data/usbiocustom.dll", kDigestUsbiocustomDll},
        {"./Data/commctrl.dll", kDigestCommctrlDll},
        {"./donate.htm", kDigestDonateHtm},
        {"./Data/pcusart.dll", kDigestPcusartDll},
    };
    return files;
}

DataFileStatus CheckDataFile(const wxString& path, const wxString& expectedDigest)
{
    wxString digest;
    if (!ComputeFileSHA256(path, digest))
        return DataFileStatus::Missing;
    return digest == expectedDigest ? DataFileStatus::Unaltered : DataFileStatus::Tampered;
}

DataFileMessage DataFileFailureMessage(DataFileStatus status, const wxString& path)
{
    switch (status)
    {
    case DataFileStatus::Missing:
        return {wxString::Format(_("File: %s NOT found! Application Cannot Run!"), path),
                _("Fetal Error !")};
    case DataFileStatus::Tampered:
        return {wxString::Format(_("File: %s is Tampered! Application is NO longer trusted!"), path),
                _("Security Error !")};
    case DataFileStatus::Unaltered:
        break;
    }
    return {};
}
