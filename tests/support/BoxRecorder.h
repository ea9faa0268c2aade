#pragma once

#include <string>
#include <vector>

#include <wx/dialog.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>

// While it lives, every message box is answered with OK instead of shown,
// and what it said is kept, so a test can check the boxes a window showed
// and that it showed no other. Other modal dialogs are shown as usual.
class BoxRecorder : public wxModalDialogHook
{
public:
    struct Box
    {
        std::string message;
        std::string caption;
        long style;
        wxWindow* parent;
    };

    BoxRecorder() { Register(); }
    ~BoxRecorder() override { Unregister(); }

    std::vector<Box> boxes;

protected:
    int Enter(wxDialog* dialog) override
    {
        if (auto* box = dynamic_cast<wxMessageDialog*>(dialog))
        {
            boxes.push_back({box->GetMessage().utf8_string(), box->GetCaption().utf8_string(),
                             box->GetMessageDialogStyle(), dialog->GetParent()});
            return wxID_OK;
        }
        return wxID_NONE;
    }
    void Exit(wxDialog*) override {}
};
