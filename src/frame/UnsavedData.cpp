#include "frame/UnsavedData.h"

#include <wx/intl.h>

wxString UnsavedDataQuestion(const UnsavedData& data, bool replacing)
{
    if (replacing)
        return _("The edited EEPROM data has not been saved.") + "\n" + _("Save it before it is replaced?");
    wxString text;
    if (data.flash == ImageData::FromChip)
        text += _("The flash data read from the chip has not been saved.") + "\n";
    if (data.eeprom == ImageData::FromChip)
        text += _("The EEPROM data read from the chip has not been saved.") + "\n";
    if (data.eeprom == ImageData::Edited)
        text += _("The edited EEPROM data has not been saved.") + "\n";
    return text + _("Save it before closing?");
}
