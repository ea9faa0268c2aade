#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <wx/string.h>

#include "chips/AVRChip.h"
#include "programmer/Programmer.h"
#include "session/ProgrammingRequests.h"
#include "tasks/IspClockMemory.h"
#include "tasks/TaskRequest.h"

class TaskHost;
struct Settings;

// What the last task read from the chip, kept after its request is gone.
struct ChipReadings
{
    uint32_t signature = 0; // 0: none read yet
    bool fusesValid = false;
    uint8_t lowFuse = 0xFF;
    uint8_t highFuse = 0xFF;
    uint8_t extFuse = 0xFF;
    uint8_t lockByte = 0xFF;
    uint32_t calibration = 0;
};

// One programmer and what programming through it needs, without a window:
// the driver, the chip database and the selected chip, the flash and EEPROM
// images, the ISP clock the automatic choice settled on and what was last
// read. It builds the request of each command and keeps the results after
// a task. The main window, the console and the production station each own
// one; the station one per programmer, each on its own thread.
class ProgrammingSession
{
public:
    ProgrammingSession();
    ProgrammingSession(const ProgrammingSession&) = delete;
    ProgrammingSession& operator=(const ProgrammingSession&) = delete;

    // Reads the chip database; the fuse layouts and clock systems are taken
    // from beside it. Keeps no chip selected. False when it cannot be read or
    // holds no chip.
    bool LoadChipDatabase(const wxString& chipsFile);
    // The same from a database already read (a copy is kept).
    void SetChipDatabase(const CAVRChipArray& chips, const wxString& chipsFile);
    const CAVRChipArray& Chips() const { return m_chips; }
    const wxString& FuseLayoutFile() const { return m_layoutFile; }
    const wxString& ClockFile() const { return m_clockFile; }

    // A chip by its name (exact first, then in any case) or by avrdude's
    // part id.
    bool FindChip(const std::string& name, size_t& index) const;
    // False (and nothing selected) for an index past the list.
    bool SelectChip(size_t index);
    const CAVRChip* SelectedChip() const;
    // The index of the selected chip in Chips(); 0 while none is.
    size_t SelectedIndex() const { return m_bSelected ? m_selected : 0; }

    // The programmer the tasks run on: a USBasp unless another is chosen.
    ::Programmer& Programmer() { return *m_prog; }
    void UseProgrammer(std::unique_ptr<::Programmer> programmer) { m_prog = std::move(programmer); }
    void SetPort(const std::string& port) { m_prog->SetPort(port); }

    // Images of FLASH_IMAGE_SIZE and EEPROM_IMAGE_SIZE bytes, erased at start.
    uint8_t* Flash() { return m_flash.data(); }
    uint8_t* EEPROM() { return m_eeprom.data(); }
    const uint8_t* Flash() const { return m_flash.data(); }
    const uint8_t* EEPROM() const { return m_eeprom.data(); }

    // The selected chip's flash and EEPROM sizes, bounded by the images; 0
    // while no chip is selected.
    uint32_t FlashBytes() const;
    uint32_t EEPROMBytes() const;

    IspClockMemory& ClockMemory() { return m_clockMemory; }
    // Whether requests hand the clock memory over; without it every task
    // starts the automatic choice at the fastest clock.
    void RememberIspClock(bool remember) { m_bRememberClock = remember; }
    const ChipReadings& LastRead() const { return m_lastRead; }

    // A request for `tasks` on the selected chip with both images, the
    // driver, the database and its files.
    TaskRequest Request(uint32_t tasks);
    // Fills those members of a request that already holds its fuse values.
    void Prepare(TaskRequest& request, uint32_t tasks);
    // The request of one of the window's commands, by the window's rules: the
    // images the command hands over, and Write All and Verify All leave the
    // EEPROM alone when there is nothing to put there or compare with.
    TaskRequest RequestFor(ProgCommand command, bool eepromFileLoaded);

    // Runs the task and keeps its results.
    bool Run(TaskRequest& request, TaskHost& host, const Settings& settings);
    // The bookkeeping after a task run elsewhere (the progress dialog): the
    // signature and fuses read.
    void TakeResult(const TaskRequest& request);
    // After one of the window's commands: the results, and a read that gave
    // no usable data leaves its images erased.
    void TakeResult(ProgCommand command, const TaskRequest& request);

private:
    std::unique_ptr<::Programmer> m_prog;
    CAVRChipArray m_chips;
    wxString m_layoutFile;
    wxString m_clockFile;
    size_t m_selected = 0;
    bool m_bSelected = false;
    std::vector<uint8_t> m_flash;
    std::vector<uint8_t> m_eeprom;
    IspClockMemory m_clockMemory;
    bool m_bRememberClock = true;
    ChipReadings m_lastRead;
};
