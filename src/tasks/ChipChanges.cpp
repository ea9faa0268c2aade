#include "tasks/ChipChanges.h"

#include <wx/intl.h>

std::vector<ChipStateLine> ChipStateLines(const ChipChanges& c)
{
    using Memory = ChipChanges::Memory;
    std::vector<ChipStateLine> lines;
    // An erase with the program not yet complete leaves a chip that runs
    // nothing sensible.
    if (c.eraseFailed)
        lines.push_back({LogKind::Warning,
                         _("The erase did not finish: the chip may be partly erased; write it again before use")});
    else if (c.erased && (c.flash == Memory::Partial || c.flash == Memory::Untouched))
        lines.push_back({LogKind::Warning,
                         _("The chip was erased and holds part of the new program: write it again before use")});
    else if (c.flash == Memory::Partial)
        lines.push_back({LogKind::Warning, _("The chip holds part of the new program: write it again before use")});
    else if (c.flash == Memory::Written)
        lines.push_back({LogKind::Warning, _("The new program was written but not verified")});
    else if (c.flash == Memory::Verified)
        lines.push_back({LogKind::Message, _("The chip holds the new program, verified")});

    if (c.eeprom == Memory::Partial)
        lines.push_back({LogKind::Warning,
                         _("The chip's EEPROM holds part of the new data: write it again before use")});
    else if (c.eeprom == Memory::Written)
        lines.push_back({LogKind::Warning, _("The new EEPROM data was written but not verified")});
    else if (c.eeprom == Memory::Verified)
        lines.push_back({LogKind::Message, _("The chip's EEPROM holds the new data, verified")});

    if (c.fusesWanted && !c.fusesWritten && !lines.empty())
        lines.push_back({LogKind::Message, _("The fuse and lock bytes were not written")});
    // The fuse steps log each byte they wrote; the chip is not untouched.
    if (lines.empty() && !c.fusesWritten)
        lines.push_back({LogKind::Message, _("Nothing was written")});
    return lines;
}
