#pragma once

#include <memory>

class wxConfigBase;

// Opens the per-user configuration store of the program (a wxFileConfig under
// the user's home: the user's file is written, the system's file is read).
// The caller keeps it for one load or save; destroying it writes the changes.
std::unique_ptr<wxConfigBase> OpenConfigStore();
