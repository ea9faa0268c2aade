#pragma once

#include <wx/dialog.h>

// Closes a modal dialog once its loop runs: by Escape or by its close box.
// A dialog the request did not close is ended with wxID_ABORT, so the test
// fails instead of waiting.
inline void CloseWhenShown(wxDialog* dlg, bool escape)
{
    dlg->CallAfter([dlg, escape] {
        if (escape)
        {
            wxKeyEvent key(wxEVT_CHAR_HOOK);
            key.m_keyCode = WXK_ESCAPE;
            dlg->GetEventHandler()->ProcessEvent(key);
        }
        else
            dlg->Close();
        dlg->CallAfter([dlg] {
            if (dlg->IsModal())
                dlg->EndModal(wxID_ABORT);
        });
    });
}
