#pragma once

#include <wx/cursor.h>

// The program's hand cursor (resource IDB_HAND) with its hot spot at the
// fingertip, for everything that opens a web address when clicked.
wxCursor HandCursor();
