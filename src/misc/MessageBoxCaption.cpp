#include "misc/MessageBoxCaption.h"

#include <wx/app.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/weakref.h>

namespace
{
class CaptionHook : public wxModalDialogHook
{
protected:
    int Enter(wxDialog* dialog) override
    {
#ifdef __WXGTK__
        auto* box = dynamic_cast<wxMessageDialog*>(dialog);
        if (box && box->GetCaption() == wxASCII_STR(wxMessageBoxCaptionStr))
        {
            // The native window exists once the box runs its own loop, which
            // takes this call: the title is set through the window, not the
            // box (whose own SetTitle only keeps the caption).
            wxWeakRef<wxMessageDialog> open(box);
            const wxString caption = box->GetCaption();
            wxTheApp->CallAfter([open, caption] {
                if (open && open->GetHandle())
                    open->wxTopLevelWindow::SetTitle(caption);
            });
        }
#else
        (void)dialog;
#endif
        return wxID_NONE;
    }
    void Exit(wxDialog*) override {}
};
}

void KeepMessageBoxCaptions()
{
    static CaptionHook hook;
    static bool registered = false;
    if (!registered)
    {
        hook.Register();
        registered = true;
    }
}
