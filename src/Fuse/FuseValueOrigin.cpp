#include "Fuse/FuseValueOrigin.h"

#include <wx/filename.h>
#include <wx/intl.h>

FuseOriginText DescribeFuseOrigin(const FuseValueOrigin& origin, const wxString& selectedChip)
{
    using Kind = FuseValueOrigin::Kind;
    const wxString howToRead =
        _("Read All reads the values of the chip on the programmer; or type them into the boxes.");
    FuseOriginText text;
    wxString source;
    if (origin.kind == Kind::FirstStart)
    {
        source = _("not read from a chip since the program started");
        text.note = _("The boxes hold FF: nothing was read from a chip or entered yet.") + "\n" + howToRead;
    }
    else if (origin.kind == Kind::ReadFailed)
    {
        source = _("the last read from the chip gave none");
        text.note = howToRead;
    }
    // What a value means depends on the chip: values entered for another
    // one say so whatever their source.
    else if (!origin.chip.empty() && origin.chip != selectedChip)
        source = wxString::Format(_("entered for the %s, not for this %s"), origin.chip, selectedChip);
    else if (origin.kind == Kind::Restored)
        source = _("not read from a chip since the program started");
    else if (origin.kind == Kind::Read)
        source = wxString::Format(_("read from this %s at %s"), origin.chip, origin.detail);
    else if (origin.kind == Kind::File)
        source = wxString::Format(_("from the file %s"), wxFileName(origin.detail).GetFullName());
    else
        source = _("edited by hand");
    text.source = _("Fuse values: ") + source;
    return text;
}
