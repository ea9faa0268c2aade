// Tools menu: the serial terminal and the accelerometer viewer, each a modal
// dialog with its own connection to the programmer, and production runs.
#include "frame/DUZAvidFrm.h"

#include <wx/checkbox.h>
#include <wx/filename.h>
#include <wx/msgdlg.h>
#include <wx/textctrl.h>

#include "chips/ChipDatabase.h"
#include "misc/UserFolders.h"
#include "production/ProductionSetup.h"
#include "settings/Settings.h"
#include "tools/AccelerometerDlg.h"
#include "tools/ProductionDlg.h"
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

// The job is what Write All would do now; the window keeps no link to it,
// so nothing done here later changes a run.
void PICProgFrm::OnProduction(wxCommandEvent&)
{
    const CAVRChip* chip = SelectedChip();
    if (!chip)
        return;
    WindowJob window;
    window.chip = m_Session.SelectedIndex();
    window.flash = m_Session.Flash();
    window.eeprom = m_Session.EEPROM();
    window.eepromFileLoaded = m_bEEPROMFileLoaded;
    ReadFuseBoxes(window.fuses);
    window.settings = g_Settings;
    ProductionJob job;
    wxString message;
    if (!JobFromWindow(window, *chip, job, message))
    {
        wxMessageBox(message, _("Error"), wxOK | wxICON_ERROR | wxCENTRE, this);
        return;
    }
    // Without a project the log goes to the user's folders: the working folder
    // is the program's data folder.
    const wxString log = m_strProjectFile.empty() ? wxFileName(UserOutputFolder(), "production.csv").GetFullPath()
                                                  : DefaultProductionLog(m_strProjectFile);
    ProductionDlg dialog(this, job, m_Session.Chips(), ChipDatabasePath(), log);
    dialog.ShowModal();
}
