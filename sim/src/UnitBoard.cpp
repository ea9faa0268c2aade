// The hooks between a programmer's unit and its running board.
#include "Context.h"

namespace usbasp_sim
{

void StepBoard(Context& c, Unit& u, double extraSeconds)
{
    if (!u.board)
    {
        c.uart.Wire(nullptr);
        return;
    }
    c.uart.Wire(u.board.get());
    u.board->AttachSerial(&u == &c.Selected() ? c.serial : nullptr);
    const Board::Setting setting{c.oscillator, UsingStateFile(u) ? u.stateFile : std::string()};
    if (u.board->Step(*u.target, c.uart, setting, extraSeconds))
        MemoryChanged(u);
}

void BoardReload(Unit& u)
{
    if (u.board)
        u.board->Reload();
}

void RunBoard(double seconds)
{
    std::lock_guard<std::recursive_mutex> lock(SimMutex());
    Context& c = Ctx();
    StepBoard(c, c.Selected(), seconds);
}

void AttachSerial(SerialAdapter* adapter)
{
    std::lock_guard<std::recursive_mutex> lock(SimMutex());
    Ctx().serial = adapter;
}

void SerialToTarget(const std::string& bytes)
{
    std::lock_guard<std::recursive_mutex> lock(SimMutex());
    Context& c = Ctx();
    StepBoard(c, c.Selected());
    if (c.Selected().board)
        c.Selected().board->FromSerial(bytes);
}

void RestartBoard()
{
    std::lock_guard<std::recursive_mutex> lock(SimMutex());
    Unit& u = Ctx().Selected();
    if (u.board)
        u.board->Reload(true);
}

void ServeBoard()
{
    std::lock_guard<std::recursive_mutex> lock(SimMutex());
    Context& c = Ctx();
    StepBoard(c, c.Selected());
}

double BoardClockHz()
{
    std::lock_guard<std::recursive_mutex> lock(SimMutex());
    Context& c = Ctx();
    return c.Selected().board ? c.Selected().board->ClockHz() : 0;
}

}
