#pragma once

// Ctrl-C asks the command under way to stop, and the command ends in its own
// good time (the programmer closed, the boards in hand finished). The first
// Ctrl-C puts the default handler back, so a second one ends the program at
// once. The handler before is restored when this object goes.
class StopOnInterrupt
{
public:
    StopOnInterrupt();
    ~StopOnInterrupt();
    StopOnInterrupt(const StopOnInterrupt&) = delete;
    StopOnInterrupt& operator=(const StopOnInterrupt&) = delete;

    bool Stopped() const;

private:
    void (*m_previous)(int);
};
