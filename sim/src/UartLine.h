#pragma once

#include <cstdint>
#include <deque>
#include <string>

namespace usbasp_sim
{

// One serial line, idle high, as levels over time (seconds): a sender puts
// 8N1 frames or raw edges on it, a receiver samples it at its own baud as a
// real UART does (start edge, then the middle of each bit), so a baud that
// differs much from the sender's turns bytes into others.
class UartLine
{
public:
    // A frame at baud, starting at t or when the line's last frame ends.
    void Send(double t, uint8_t byte, double baud);
    // The line goes to level at t (a pin driven by software).
    void Edge(double t, bool level);
    // The bytes whose frames a receiver at baud has fully sampled by now.
    std::string Receive(double now, double baud);
    // The time the last frame put on the line ends.
    double FreeAt() const { return m_freeAt; }
    void Clear();

private:
    bool LevelAt(double t) const;
    void Forget(double before);

    struct Change
    {
        double t;
        bool level;
    };
    std::deque<Change> m_changes;
    bool m_levelBefore = true; // the level before the first kept change
    double m_freeAt = 0;
    double m_scanFrom = 0;     // the receiver looks for a start edge from here
};

}
