#include "frame/ChipMenuLimit.h"

#include <wx/intl.h>
#include <wx/log.h>

void KeepMenuChips(CAVRChipArray& chips)
{
    if (chips.GetCount() <= kMaxChips)
        return;
    const size_t ignored = chips.GetCount() - kMaxChips;
    chips.RemoveAt(kMaxChips, ignored);
    wxLogWarning(_("chips.xml lists more chips than the Chip menu can hold: only the first %u are used, %u more are ignored.\n"),
                 static_cast<unsigned>(kMaxChips), static_cast<unsigned>(ignored));
}
