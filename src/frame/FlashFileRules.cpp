#include "frame/FlashFileRules.h"

#include <wx/intl.h>

namespace
{
const char* const kTooLarge =
    wxTRANSLATE("This HEX file is too large for selected AVR Microcontroller");
const char* const kNotFound = wxTRANSLATE("Hex File NOT Found !");
}

FlashLoadOutcome DecideFlashLoad(FlashLoadKind kind, HexLoadResult result)
{
    using FileName = FlashLoadOutcome::FileName;
    using Watch = FlashLoadOutcome::Watch;
    FlashLoadOutcome o;
    if (kind == FlashLoadKind::Reload)
    {
        // The file name stays whatever happens; a failed reload still counts
        // as seen, so the same change is not reported again.
        switch (result)
        {
        case HEX_LOAD_OK:
            o.success = o.titleWithPath = o.recordTime = true;
            break;
        case HEX_LOAD_CORRUPT:
            o.blankImage = o.recordTime = true;
            o.error = wxTRANSLATE("Corrupted Hex File");
            break;
        case HEX_LOAD_TOO_LARGE:
            o.blankImage = o.recordTime = true;
            o.error = kTooLarge;
            break;
        case HEX_LOAD_NOT_FOUND:
            o.error = kNotFound;
            break;
        }
        return o;
    }

    switch (result)
    {
    case HEX_LOAD_OK:
        o.success = o.titleWithPath = o.listAsRecent = o.recordTime = true;
        o.fileName = FileName::Set;
        o.watch = Watch::Start;
        break;
    case HEX_LOAD_TOO_LARGE:
        // Still the current file, so it can be reloaded once the chip or
        // the file changes, but it is not watched: a watch left running for
        // an earlier file would take this file's time for a change.
        o.blankImage = o.titleWithPath = o.listAsRecent = true;
        o.fileName = FileName::Set;
        o.watch = Watch::Stop;
        o.error = kTooLarge;
        break;
    case HEX_LOAD_CORRUPT:
        // The earlier file (if any) stays current and watched.
        o.blankImage = true;
        o.error = wxTRANSLATE("Corrupt HEX file");
        break;
    case HEX_LOAD_NOT_FOUND:
        o.fileName = FileName::Clear;
        o.watch = Watch::Stop;
        o.error = kNotFound;
        break;
    }
    return o;
}
