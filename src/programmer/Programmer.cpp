#include "programmer/Programmer.h"

bool ProgrammerAbilities::Can(ProgrammerStep step) const
{
    switch (step)
    {
    case ProgrammerStep::Erase:
        return erase;
    case ProgrammerStep::ReadFlash:
        return readFlash;
    case ProgrammerStep::WriteFlash:
        return writeFlash;
    case ProgrammerStep::ReadEEPROM:
        return readEEPROM;
    case ProgrammerStep::WriteEEPROM:
        return writeEEPROM;
    case ProgrammerStep::ReadFuses:
        return readFuses;
    case ProgrammerStep::WriteFuses:
        return writeFuses;
    case ProgrammerStep::WriteLock:
        return writeLock;
    }
    return false;
}
