#include "frame/FileDrop.h"

#include "frame/DUZAvidFrm.h"
#include "frame/OutsideFiles.h"

bool HexFileDropTarget::OnDropFiles(wxCoord, wxCoord, const wxArrayString& files)
{
    bool taken = false;
    for (const wxString& file : files)
    {
        if (!IsDroppableFile(file))
            continue;
        m_pFrame->OpenOutsideFile(file);
        taken = true;
    }
    return taken;
}
