#pragma once

#include <wx/string.h>

// Where the program puts a file the user did not place, such as the
// production window's log when no project is open: the desktop's documents
// folder (XDG_DOCUMENTS_DIR) when it names one that exists, else
// $XDG_DATA_HOME/vornix-avr (~/.local/share/vornix-avr), made when missing. Never the program's data folder, which is its working
// folder and not the user's.
wxString UserOutputFolder();
