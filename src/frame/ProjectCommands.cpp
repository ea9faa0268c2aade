// File > Save Project... and Open Project...: the board's chip, files,
// fuses, ISP clock and verification settings in one TOML file.
#include "frame/DUZAvidFrm.h"

#include <algorithm>
#include <iterator>

#include <wx/checkbox.h>
#include <wx/clipbrd.h>
#include <wx/confbase.h>
#include <wx/filedlg.h>
#include <wx/msgdlg.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

#include "frame/FileFolders.h"
#include "chips/PartIds.h"
#include "hex/MemoryFile.h"
#include "misc/NumberParse.h"
#include "settings/ConfigStore.h"
#include "settings/ProjectFile.h"
#include "settings/Settings.h"

namespace
{
wxString AskProjectPath(wxWindow* parent, const wxString& title, long style)
{
    wxFileDialog dialog(parent, title, wxEmptyString, wxEmptyString, _("Project files (*.toml)|*.toml"), style);
    dialog.SetDirectory(StartFolder(*OpenConfigStore(), FileKind::Flash, wxGetHomeDir(), wxGetCwd()));
    if (dialog.ShowModal() != wxID_OK)
        return wxString();
    RememberFolder(*OpenConfigStore(), FileKind::Flash, dialog.GetPath());
    return dialog.GetPath();
}
}

Project PICProgFrm::CurrentProject() const
{
    Project project;
    if (const CAVRChip* chip = SelectedChip())
        project.chip = chip->m_strName;
    project.flashFile = m_strFlashFile;
    if (m_bEEPROMFileLoaded)
        project.eepromFile = m_strEEPROMFile;
    const auto ticks = FuseWriteTicks();
    const auto boxes = FuseValueBoxes();
    for (size_t i = 0; i < FUSE_BOX_COUNT; ++i)
    {
        long value = 0;
        // A box that holds no byte is left out; its tick with it.
        if (ParseBaseN(boxes[i]->GetValue(), 16, &value) && value >= 0 && value <= 0xFF)
            project.fuses[i] = {static_cast<uint8_t>(value), ticks[i]->GetValue()};
    }
    project.ispClock = g_Settings.nISPClock;
    project.verifyFlash = g_Settings.bVerifyFlashWrite;
    project.verifyEEPROM = g_Settings.bVerifyEEPROMWrite;
    project.fastFlash = g_Settings.bFastFlashVerification;
    project.fastEEPROM = g_Settings.bFastEEPROMVerification;
    return project;
}

wxString PICProgFrm::AvrdudeCommand() const
{
    const CAVRChip* chip = SelectedChip();
    const wxString partId = chip ? PartIdOfChip(chip->m_strName) : wxString();
    if (partId.empty())
        return wxString();
    return wxString::FromUTF8(
        ShellCommandLine("vornix-avrdude", AvrdudeArguments(CurrentProject(), std::string(partId.utf8_str()))));
}

// Write > Copy as avrdude Command: the line for a Makefile or a terminal,
// shown in the status bar as well.
void PICProgFrm::OnCopyAvrdudeCommand(wxCommandEvent&)
{
    const wxString command = AvrdudeCommand();
    if (command.empty())
    {
        wxMessageBox(_("The selected chip has no avrdude part id."), _("Error"), wxOK | wxICON_ERROR | wxCENTRE, this);
        return;
    }
    if (wxTheClipboard->Open())
    {
        wxTheClipboard->SetData(new wxTextDataObject(command));
        wxTheClipboard->Flush();
        wxTheClipboard->Close();
    }
    GetStatusBar()->SetStatusText(command, 0);
}

void PICProgFrm::OnSaveProject(wxCommandEvent&)
{
    wxString path = AskProjectPath(this, _("Save Project..."), wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    if (path.empty())
        return;
    if (!path.Lower().EndsWith(".toml"))
        path += ".toml";
    wxString reason;
    if (!SaveProject(path, CurrentProject(), &reason))
        wxMessageBox(_("Cannot Write to file") + "\n" + path + ": " + reason, _("Error"),
                     wxOK | wxICON_ERROR | wxCENTRE, this);
    else
        m_strProjectFile = path;
}

void PICProgFrm::OnOpenProject(wxCommandEvent&)
{
    const wxString path = AskProjectPath(this, _("Open Project..."), wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    if (!path.empty())
        OpenProjectFile(path);
}

void PICProgFrm::OpenProjectFile(const wxString& path)
{
    Project project;
    wxString reason;
    if (!LoadProject(path, project, reason))
    {
        wxMessageBox(path + "\n" + reason, _("File Error"), wxOK | wxICON_ERROR | wxCENTRE, this);
        return;
    }
    // One question, before anything of the project is taken, for the
    // images its files replace.
    if (!MayReplace(Replacement::File, {!project.flashFile.empty(), !project.eepromFile.empty()}))
        return;
    m_strProjectFile = path;
    const CAVRChipArray& chips = m_Session.Chips();
    for (size_t i = 0; i < chips.GetCount(); ++i)
        if (chips[i].m_strName == project.chip)
            SelectChip(i);
    const auto ticks = FuseWriteTicks();
    std::optional<wxString> fuses[FUSE_BOX_COUNT];
    for (size_t i = 0; i < FUSE_BOX_COUNT; ++i)
    {
        ticks[i]->SetValue(project.fuses[i].write);
        if (project.fuses[i].value)
            fuses[i] = wxString::Format("%02X", *project.fuses[i].value);
    }
    if (std::any_of(std::begin(fuses), std::end(fuses), [](const auto& text) { return text.has_value(); }))
        PutFuseValues(fuses, {FuseValueOrigin::Kind::File, SelectedChip() ? SelectedChip()->m_strName : wxString(),
                              path});
    if (project.ispClock)
        g_Settings.nISPClock = *project.ispClock;
    g_Settings.bVerifyFlashWrite = project.verifyFlash.value_or(g_Settings.bVerifyFlashWrite);
    g_Settings.bVerifyEEPROMWrite = project.verifyEEPROM.value_or(g_Settings.bVerifyEEPROMWrite);
    g_Settings.bFastFlashVerification = project.fastFlash.value_or(g_Settings.bFastFlashVerification);
    g_Settings.bFastEEPROMVerification = project.fastEEPROM.value_or(g_Settings.bFastEEPROMVerification);
    // Opening the flash file starts watching it. One ELF file for both
    // memories is opened once, as the flash file, which takes its EEPROM
    // data too.
    const bool oneElfFile =
        project.eepromFile == project.flashFile && DetectFileFormat(project.flashFile) == FileFormat::Elf;
    if (!project.eepromFile.empty() && !oneElfFile)
        OpenEEPROMFile(project.eepromFile);
    if (!project.flashFile.empty())
        OpenFlashFile(project.flashFile);
}
