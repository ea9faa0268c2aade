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

double BoardClockHz()
{
    std::lock_guard<std::recursive_mutex> lock(SimMutex());
    Context& c = Ctx();
    return c.Selected().board ? c.Selected().board->ClockHz() : 0;
}

}
