#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include <wx/string.h>

#include "Fuse/ChipFuseLayouts.h"

class CAVRChipArray;
class Programmer;
struct CAVRChip;
struct IspClockMemory;

// Operations of a programming task. Whatever combination is set, they run
// in this order: erase, write flash, verify flash, read flash, write EEPROM,
// verify EEPROM, read EEPROM, read fuses, write fuses.
enum : uint32_t
{
    TASK_READ_FLASH = 0x001,
    TASK_READ_EEPROM = 0x002,
    TASK_READ_FUSES = 0x004,
    TASK_WRITE_FLASH = 0x020,
    TASK_WRITE_EEPROM = 0x040,
    TASK_WRITE_FUSES = 0x080,
    // With the write of that memory: verify it whatever the settings say.
    // Alone: compare the chip with the image, every byte, without writing.
    TASK_VERIFY_FLASH = 0x100,
    TASK_VERIFY_EEPROM = 0x200,
    TASK_ERASE_CHIP = 0x400,
    // Alone: only read the signature and name the chip of the database that
    // carries it; no chip record is needed and none is compared.
    TASK_DETECT_CHIP = 0x800,
};

// Sizes of the main window's memory images that m_pFlash and m_pEEPROM
// point to. A chip whose memories do not fit them is refused.
constexpr uint32_t FLASH_IMAGE_SIZE = 262144;
constexpr uint32_t EEPROM_IMAGE_SIZE = 8192;

// A flag the window's thread sets (Abort, Skip) while the task's thread looks
// at it. Requests are copied before a run, never during one.
class TaskFlag
{
public:
    TaskFlag(bool value = false) : m_value(value) {}
    TaskFlag(const TaskFlag& other) : m_value(other.m_value.load()) {}
    TaskFlag& operator=(const TaskFlag& other)
    {
        m_value = other.m_value.load();
        return *this;
    }
    TaskFlag& operator=(bool value)
    {
        m_value = value;
        return *this;
    }
    operator bool() const { return m_value.load(); }

private:
    std::atomic<bool> m_value;
};

// What a programming task is asked to do, and what it hands back.
// The caller fills the "in" members, runs the task and reads the "out"
// members afterwards.
struct TaskRequest
{
    // in: the programmer; the task opens and closes it.
    Programmer* m_pProg = nullptr;
    // in/out: where the automatic ISP clock choice is remembered between
    // tasks; none: every task starts at the fastest clock.
    IspClockMemory* m_pClockMemory = nullptr;
    // in: the chip record to program (none for TASK_DETECT_CHIP).
    const CAVRChip* m_pChip = nullptr;
    // in: the chip database, so the chip check can name the chip it finds;
    // needed by TASK_DETECT_CHIP.
    const CAVRChipArray* m_pChips = nullptr;
    // in/out: flash image of FLASH_IMAGE_SIZE bytes; needed by the flash
    // operations.
    uint8_t* m_pFlash = nullptr;
    // in/out: EEPROM image of EEPROM_IMAGE_SIZE bytes; needed by the
    // EEPROM operations.
    uint8_t* m_pEEPROM = nullptr;

    // in for writing, out for reading.
    uint8_t m_nLowFuse = 0xFF;
    uint8_t m_nHighFuse = 0xFF;
    uint8_t m_nExtFuse = 0xFF;
    uint8_t m_nLockByte = 0xFF;
    // in: which of the four bytes a fuse write writes.
    bool m_bWriteLowFuse = false;
    bool m_bWriteHighFuse = false;
    bool m_bWriteExtFuse = false;
    bool m_bWriteLockByte = false;
    // in: the fuse layouts that say which bits a fuse byte's read-back
    // compares (empty: "./Data/fuselayout.xml").
    wxString m_strFuseLayoutFile;
    // in: the clock systems the fuse write's check uses (empty:
    // "./Data/clocksystems.xml").
    wxString m_strClockFile;
    // out: the fuse bytes the chip held before a fuse write, read by the
    // write itself for its safety check (a byte the chip lacks stays empty).
    FuseBytes m_ChipFusesBeforeWrite;
    // out: the fuse write stopped at its safety check, before any fuse byte
    // was written (the user said No, or the console was not told to go on).
    bool m_bFuseWriteRefused = false;
    // out: the fuse bytes the safety check warned about that the user chose
    // to leave out, going on with the rest of the task.
    std::vector<FuseByte> m_FusesLeftOut;
    // out: the chip's signature did not match and the user chose not to go
    // on (m_nSignature names what was found).
    bool m_bWrongChipRefused = false;
    // out: the reasons of every warning of the fuse write's safety check, in
    // one line ("; " between them); empty when it had none.
    wxString m_strFuseRisks;
    // out: each fuse byte as the fuse write read it back (a byte not read
    // back after writing stays empty).
    FuseBytes m_ReadBackFuses;
    // out: the four calibration bytes, byte 0 in the low 8 bits.
    uint32_t m_nCalibration = 0;

    // out: data read by this task may be used.
    bool m_bDataValid = true;
    // out: a failed verification's report, one line per differing range
    // (the first 20, then a line with the rest), flash before EEPROM.
    std::vector<wxString> m_DifferenceLines;
    // out: the first byte that differed in a failed verification.
    struct Mismatch
    {
        bool found = false;
        bool flash = true; // else EEPROM
        uint32_t address = 0;
        uint8_t chip = 0xFF;
        uint8_t file = 0xFF;
    } m_FirstMismatch;
    // out: the flash write was read back and matched.
    bool m_bFlashVerified = false;
    // out: the signature the chip check read; 0 until it was read.
    uint32_t m_nSignature = 0;
    // out: the user aborted the run; it did not succeed.
    bool m_bAborted = false;
    // out: the user skipped a verification or the EEPROM write: the run
    // ended without error but did not check (or write) everything asked.
    bool m_bStepSkipped = false;
    // in: TASK_* flags.
    uint32_t m_nTasks = 0;

    // Set while the task runs (by the Abort and Skip buttons, on the
    // window's thread); the task looks at them at its checks.
    TaskFlag m_bAbort;
    TaskFlag m_bSkip;
    // Set by the window while it asks whether to abort: the task waits at
    // its next abort check until the answer comes.
    TaskFlag m_bAbortAsked;
    // Set by the task while it waits there.
    TaskFlag m_bHeld;
};
