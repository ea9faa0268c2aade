#pragma once

#include <string>

#include <gtest/gtest.h>

#include "chips/AVRChip.h"
#include "chips/ChipDatabase.h"
#include "support/TestEnv.h"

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
