#pragma once

#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "chips/AVRChip.h"
#include "chips/ChipDatabase.h"
#include "support/TestEnv.h"
#include "tasks/TaskRequest.h"

// The program's own chip database.
inline const CAVRChipArray& ChipDatabase()
{
    static CAVRChipArray chips;
    if (chips.IsEmpty())
    {
        EXPECT_TRUE(ReadChipDatabase(testenv::DataDir() + "/Data/chips.xml", chips));
    }
    return chips;
}

// The chip record of that name from the program's own chip database.
inline CAVRChip ChipRecord(const std::string& name)
{
    const CAVRChipArray& chips = ChipDatabase();
    for (size_t i = 0; i < chips.GetCount(); ++i)
    {
        if (chips[i].m_strName == name)
            return chips[i];
    }
    ADD_FAILURE() << name << " is not in the chip database";
    return CAVRChip();
}

// Points a task request at a test's programmer, chip and images, with the
// program's own chip database, and the shipped fuse layouts and clock
// systems unless the test named others.
inline void AimRequest(TaskRequest& req, Programmer& prog, const CAVRChip& chip, uint8_t* flash, uint8_t* eeprom,
                       uint32_t tasks)
{
    req.m_pProg = &prog;
    req.m_pChip = &chip;
    req.m_pChips = &ChipDatabase();
    req.m_pFlash = flash;
    req.m_pEEPROM = eeprom;
    req.m_nTasks = tasks;
    if (req.m_strFuseLayoutFile.empty())
        req.m_strFuseLayoutFile = testenv::DataDir() + "/Data/fuselayout.xml";
    if (req.m_strClockFile.empty())
        req.m_strClockFile = testenv::DataDir() + "/Data/clocksystems.xml";
}
