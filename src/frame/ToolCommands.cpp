// Tools menu: the serial terminal and the accelerometer viewer, each a modal
// dialog with its own connection to the programmer.
#include "frame/DUZAvidFrm.h"
#include "tools/AccelerometerDlg.h"
#include "tools/TerminalDlg.h"

void PICProgFrm::OnSerialTerminal(wxCommandEvent&)
{
    TerminalDlg dialog(this, -1, _("Caption"), wxDefaultPosition, wxDefaultSize,
                       wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxMINIMIZE_BOX | wxMAXIMIZE_BOX | wxRESIZE_BORDER);
    dialog.ShowModal();
}

void PICProgFrm::OnAccelerometer(wxCommandEvent&)
{
    AccelerometerDlg dialog(this, -1, _("Caption"), wxDefaultPosition, wxDefaultSize,
                            wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxMINIMIZE_BOX);
    dialog.ShowModal();
}
