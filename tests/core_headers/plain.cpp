// What the logic library includes builds with its flags.
#include <wx/filename.h>
#include <wx/string.h>

#include "production/ProductionRun.h"
#include "session/ProgrammingSession.h"

int CoreHeaderPlain()
{
    return ProgrammingSession().SelectedChip() == nullptr;
}
