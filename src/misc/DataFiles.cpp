#include "misc/DataFiles.h"

#include <wx/intl.h>

#include "misc/BoundedRead.h"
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
    // A pipe, device or huge file in a checked file's place cannot be the
    // shipped file: it is refused unread, so the start never waits on it.
    Sha256 hash;
    const BoundedRead file = ReadBoundedFileInChunks(
        path, kMaxCheckedFileBytes, [&hash](const char* data, size_t size) { hash.Update(data, size); });
    switch (file.status)
    {
    case BoundedReadStatus::CannotOpen:
        return DataFileStatus::Missing;
    case BoundedReadStatus::NotRegular:
    case BoundedReadStatus::TooLarge:
    case BoundedReadStatus::ReadFailed:
        return DataFileStatus::Tampered;
    case BoundedReadStatus::Read:
        break;
    }
    return wxString(hash.FinishHex()) == expectedDigest ? DataFileStatus::Unaltered : DataFileStatus::Tampered;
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
