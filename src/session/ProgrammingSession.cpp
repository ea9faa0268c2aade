#include "session/ProgrammingSession.h"

#include <algorithm>

#include <wx/filename.h>

#include "chips/ChipDatabase.h"
#include "chips/PartIds.h"
#include "programmer/DUZAvid.h"
#include "settings/Settings.h"
#include "tasks/TaskEngine.h"

ProgrammingSession::ProgrammingSession()
    : m_prog(std::make_unique<DUZAvid>()), m_flash(FLASH_IMAGE_SIZE, 0xFF), m_eeprom(EEPROM_IMAGE_SIZE, 0xFF)
{
}

bool ProgrammingSession::LoadChipDatabase(const wxString& chipsFile)
{
    CAVRChipArray chips;
    if (!ReadChipDatabase(chipsFile, chips) || chips.IsEmpty())
        return false;
    SetChipDatabase(chips, chipsFile);
    return true;
}

void ProgrammingSession::SetChipDatabase(const CAVRChipArray& chips, const wxString& chipsFile)
{
    m_chips = chips;
    m_bSelected = false;
    const wxString folder = wxFileName(chipsFile).GetPath();
    m_layoutFile = wxFileName(folder, "fuselayout.xml").GetFullPath();
    m_clockFile = wxFileName(folder, "clocksystems.xml").GetFullPath();
}

bool ProgrammingSession::FindChip(const std::string& name, size_t& index) const
{
    const wxString byId = ChipOfPartId(wxString::FromUTF8(name));
    const wxString wanted = byId.empty() ? wxString::FromUTF8(name) : byId;
    for (bool exact : {true, false})
        for (size_t i = 0; i < m_chips.GetCount(); ++i)
            if (exact ? m_chips[i].m_strName == wanted : m_chips[i].m_strName.IsSameAs(wanted, false))
            {
                index = i;
                return true;
            }
    return false;
}

bool ProgrammingSession::SelectChip(size_t index)
{
    m_bSelected = index < m_chips.GetCount();
    m_selected = index;
    return m_bSelected;
}

const CAVRChip* ProgrammingSession::SelectedChip() const
{
    return m_bSelected ? &m_chips[m_selected] : nullptr;
}

uint32_t ProgrammingSession::FlashBytes() const
{
    const CAVRChip* chip = SelectedChip();
    return chip ? std::min(chip->m_nFlashSize, FLASH_IMAGE_SIZE) : 0;
}

uint32_t ProgrammingSession::EEPROMBytes() const
{
    const CAVRChip* chip = SelectedChip();
    return chip ? std::min(chip->m_nEEPROMSize, EEPROM_IMAGE_SIZE) : 0;
}

TaskRequest ProgrammingSession::Request(uint32_t tasks)
{
    TaskRequest request;
    Prepare(request, tasks);
    return request;
}

void ProgrammingSession::Prepare(TaskRequest& request, uint32_t tasks)
{
    request.m_pProg = m_prog.get();
    request.m_pClockMemory = m_bRememberClock ? &m_clockMemory : nullptr;
    request.m_pChip = SelectedChip();
    request.m_pChips = &m_chips;
    request.m_pFlash = m_flash.data();
    request.m_pEEPROM = m_eeprom.data();
    request.m_nTasks = tasks;
    request.m_strFuseLayoutFile = m_layoutFile;
    request.m_strClockFile = m_clockFile;
}

TaskRequest ProgrammingSession::RequestFor(ProgCommand command, bool eepromFileLoaded)
{
    const CAVRChip* chip = SelectedChip();
    if (!chip)
        return Request(0);
    CommandRequest wanted = ::RequestFor(command, *chip);
    if ((command == ProgCommand::WriteAll || command == ProgCommand::VerifyAll) &&
        !WriteAllWritesEEPROM(*chip, m_eeprom.data(), eepromFileLoaded))
        wanted.tasks &= ~(TASK_WRITE_EEPROM | TASK_VERIFY_EEPROM);
    TaskRequest request = Request(wanted.tasks);
    // Detection looks for the chip; it has none to compare with.
    if (command == ProgCommand::DetectChip)
        request.m_pChip = nullptr;
    if (!wanted.flashImage)
        request.m_pFlash = nullptr;
    if (!wanted.eepromImage)
        request.m_pEEPROM = nullptr;
    return request;
}

bool ProgrammingSession::Run(TaskRequest& request, TaskHost& host, const Settings& settings)
{
    const bool succeeded = TaskEngine(request, host, settings).Run();
    TakeResult(request);
    return succeeded;
}

void ProgrammingSession::TakeResult(const TaskRequest& request)
{
    if (request.m_nSignature)
        m_lastRead.signature = request.m_nSignature;
    if ((request.m_nTasks & TASK_READ_FUSES) && request.m_bDataValid)
    {
        m_lastRead.fusesValid = true;
        m_lastRead.lowFuse = request.m_nLowFuse;
        m_lastRead.highFuse = request.m_nHighFuse;
        m_lastRead.extFuse = request.m_nExtFuse;
        m_lastRead.lockByte = request.m_nLockByte;
        m_lastRead.calibration = request.m_nCalibration;
    }
}

void ProgrammingSession::TakeResult(ProgCommand command, const TaskRequest& request)
{
    TakeResult(request);
    const CAVRChip* chip = SelectedChip();
    if (chip && !request.m_bDataValid && !NoDataNotice(command).message.empty())
        EraseUnreadImages(command, *chip, m_flash.data(), m_eeprom.data());
}
