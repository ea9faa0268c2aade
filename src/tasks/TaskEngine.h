#pragma once

#include <cstdint>
#include <vector>

#include "Fuse/FuseSafety.h"
#include "tasks/ChipChanges.h"
#include "tasks/TaskHost.h"
#include "tasks/TaskRequest.h"

struct Settings;
class MemoryDifferences;

// Runs one programming task from start to end: finds the programmer, powers
// the target, checks its signature, does the requested operations in their
// fixed order, powers the target off and reports. Every step is logged
// through the host; the request receives the data read and the result flags.
class TaskEngine
{
public:
    // The settings are read while the task runs (the verification flags and
    // auto close), so a change made during the run counts.
    TaskEngine(TaskRequest& request, TaskHost& host, const Settings& settings);

    // Runs the whole task once; true when it succeeded (an aborted run did
    // not).
    bool Run();

private:
    // Steps of the run. Each returns false when the run must go straight to
    // the end phase (after a failure or an abort).
    bool CheckRequest();
    bool RefuseStepsOfProgrammer();
    bool FindProgrammer();
    bool PowerOnTarget();
    bool SetIspClock(int option);
    bool PowerOnAutomatic(int option);
    enum class SignatureProbe
    {
        Settled,
        Unsettled,
        TransferFailed,
    };
    SignatureProbe ProbeSignature(uint32_t* signature);
    int AutomaticStartClock() const;
    bool CheckChip();
    wxString FoundChipText() const;
    const CAVRChip* FoundChip() const;
    bool DetectChip();
    bool CheckFuseWrite();
    FuseBytes RequestedFuseBytes() const;
    bool ReadChipFuses(const CAVRChip& chip, FuseBytes& bytes);
    // True when every warning was answered Yes.
    bool ConfirmFuseRisks(const std::vector<FuseWarning>& warnings, const wxString& chipName);
    bool OfferToGoOnWithout(const FuseSafetyCheck& check, const ChipFuseLayouts& layouts, const FuseBytes& current,
                            const FuseBytes& judged);
    bool RefuseFuseWrite();
    static wxString FuseByteNames(const std::vector<FuseByte>& bytes);
    bool Erase();
    bool WriteFlash();
    bool VerifyFlash(bool everyByte = false);
    bool VerifyFlashAlone();
    bool ReadFlash();
    bool WriteEEPROM();
    bool ReadChipEEPROM();
    bool WriteEEPROMBlock(uint32_t address);
    bool VerifyEEPROM(bool everyByte = false);
    bool VerifyEEPROMAlone();
    bool ReadEEPROM();
    bool ReadFuses();
    bool WriteFuses();
    void EndPhase();

    // How a block loop that the user may skip ended.
    enum class Outcome
    {
        Done,
        Skipped,
        Stop, // failed or aborted: go to the end phase
    };
    struct Verification;
    Outcome VerifyMemory(const Verification& v);
    struct FuseWrite;
    bool WriteVerifiedFuse(const FuseWrite& fuse);

    void Log(LogKind kind, const wxString& text) { m_host.AddLine(kind, text); }
    void LogWithStatus(LogKind kind, const wxString& text);
    void BeginByteStep(const wxString& text);
    void EndByteStep(LogKind kind, const wxString& text);

    bool Fail();
    bool ProgrammerFailure();
    bool Mismatch(const MemoryDifferences& differences);
    // The abort check: true when the user aborted; the run then ends as
    // aborted with the gauge at endValue.
    bool Aborted();
    // An abort pressed before anything was written ends the run before the
    // erase, with the chip untouched.
    bool AbortedBeforeWriting();
    // A skipped step: the run goes on, but does not end as fully done, and
    // its end shows the gauge where the first skip left it.
    void NoteSkipped();
    void LogChipState();
    void LogFoundChip();

    // The gauge as the host shows it, so an early end can leave it where
    // the run stopped.
    void SetGaugeRange(int range);
    void SetGaugeValue(int value);

    bool Requested(uint32_t flag) const { return (m_req.m_nTasks & flag) != 0; }

    TaskRequest& m_req;
    TaskHost& m_host;
    const Settings& m_settings;
    bool m_bSucceeded = true;
    bool m_bSkipped = false;
    ChipChanges m_changes;
    int m_nGaugeRange = 0;
    int m_nGaugeValue = 0;
    int m_nSkippedRange = 0;
    int m_nSkippedValue = 0;
    // The signature the automatic clock's probe read twice alike in this run;
    // the chip check takes it instead of reading a third time.
    bool m_bSignatureSettled = false;
    uint32_t m_nSettledSignature = 0;
    // The chip's EEPROM as read before writing, so only changed bytes are sent.
    std::vector<uint8_t> m_chipEEPROM;
    // The EEPROM write sent something to the chip.
    bool m_bEEPROMWriteSent = false;
    // The chip a fuse write is judged and verified by: the one the signature
    // names (the selected one when it matches).
    const CAVRChip* m_pFuseChip = nullptr;
    // The longest read and write request, by what the programmer takes.
    uint32_t m_nReadBlock = 0;
    uint32_t m_nWriteBlock = 0;
};
