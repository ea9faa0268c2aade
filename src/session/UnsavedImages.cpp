#include "session/UnsavedImages.h"

#include <wx/intl.h>

namespace
{
bool Loses(Replacement action, ImageData data)
{
    return action == Replacement::Read ? data == ImageData::Edited : data != ImageData::Kept;
}
}

ImageSet UnsavedImages::AtRisk(Replacement action, ImageSet images) const
{
    if (action == Replacement::Close)
        images = {true, true};
    return {images.flash && Loses(action, m_flash), images.eeprom && Loses(action, m_eeprom)};
}

wxString UnsavedImages::QuestionBefore(Replacement action, ImageSet images) const
{
    const ImageSet lost = AtRisk(action, images);
    if (lost.Empty())
        return wxString();
    wxString text;
    // The flash view cannot be edited: unsaved flash data was read.
    if (lost.flash)
        text += _("The flash data read from the chip has not been saved.");
    if (lost.eeprom)
        text += (text.empty() ? "" : "\n")
                + (m_eeprom == ImageData::FromChip ? _("The EEPROM data read from the chip has not been saved.")
                                                   : _("The edited EEPROM data has not been saved."));
    return text + "\n"
           + (action == Replacement::Close ? _("Save it before closing?") : _("Save it before it is replaced?"));
}

void UnsavedImages::Set(ImageSet images, ImageData data)
{
    if (images.flash)
        m_flash = data;
    if (images.eeprom)
        m_eeprom = data;
}
