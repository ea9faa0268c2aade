#pragma once

#include "hex/HexLoader.h"

// How a flash file was asked for.
enum class FlashLoadKind
{
    Open,       // chosen in the open dialog
    OpenRecent, // chosen in the Recent Files menu
    Reload,     // the current file loaded again (Reload command, file watch)
};

// What the main window does after loading a flash file.
struct FlashLoadOutcome
{
    enum class FileName
    {
        Keep,  // the current flash file name stays
        Set,   // the loaded path becomes the current flash file
        Clear, // no current flash file any more
    };

    bool success = false;
    // Blank the image again: none of a failed file's data is kept.
    bool blankImage = false;
    // Message for the user, titled "HEX File Error" (looked up in the
    // catalog when shown; nullptr for none).
    const char* error = nullptr;
    FileName fileName = FileName::Keep;
    // Title with the path; otherwise "[NO FILES LOADED]".
    bool titleWithPath = false;
    // Put the path at the top of the recent-files list.
    bool listAsRecent = false;
    // Record the file's modification time as the one last seen.
    bool recordTime = false;
    enum class Watch
    {
        Leave, // the file-watch timer goes on as it was
        Start, // watch the loaded file from now on
        Stop,  // the current file is not watched
    };
    Watch watch = Watch::Leave;
};

FlashLoadOutcome DecideFlashLoad(FlashLoadKind kind, HexLoadResult result);
