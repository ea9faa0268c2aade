#include "UartLine.h"

#include <algorithm>

namespace usbasp_sim
{

void UartLine::Send(double t, uint8_t byte, double baud)
{
    const double bit = 1 / baud;
    double at = std::max(t, m_freeAt);
    Edge(at, false);
    for (int i = 0; i < 8; ++i)
        Edge(at + bit * (1 + i), (byte >> i) & 1);
    Edge(at + bit * 9, true);
    m_freeAt = at + bit * 10;
}

void UartLine::Edge(double t, bool level)
{
    const bool current = m_changes.empty() ? m_levelBefore : m_changes.back().level;
    if (level == current)
        return;
    m_changes.push_back({t, level});
}

bool UartLine::LevelAt(double t) const
{
    bool level = m_levelBefore;
    for (const Change& c : m_changes)
    {
        if (c.t > t)
            break;
        level = c.level;
    }
    return level;
}

void UartLine::Forget(double before)
{
    while (!m_changes.empty() && m_changes.front().t <= before)
    {
        m_levelBefore = m_changes.front().level;
        m_changes.pop_front();
    }
}

std::string UartLine::Receive(double now, double baud)
{
    const double bit = 1 / baud;
    std::string bytes;
    for (;;)
    {
        // The next falling edge at or after where the receiver listens.
        double start = -1;
        bool level = m_levelBefore;
        for (const Change& c : m_changes)
        {
            if (c.t >= m_scanFrom && level && !c.level)
            {
                start = c.t;
                break;
            }
            level = c.level;
        }
        if (start < 0 || start + 9.5 * bit > now)
            break;
        // A start bit gone high again at its middle was a glitch.
        if (LevelAt(start + 0.5 * bit))
        {
            m_scanFrom = start + 0.5 * bit;
            continue;
        }
        uint8_t byte = 0;
        for (int i = 0; i < 8; ++i)
            if (LevelAt(start + (1.5 + i) * bit))
                byte |= static_cast<uint8_t>(1u << i);
        bytes += static_cast<char>(byte);
        // After the stop bit's middle the receiver waits for the next start
        // edge (a low stop bit is a framing error; the byte still arrives).
        m_scanFrom = start + 9.5 * bit;
        Forget(m_scanFrom - 10 * bit);
    }
    return bytes;
}

void UartLine::Clear()
{
    m_changes.clear();
    m_levelBefore = true;
    m_freeAt = 0;
    m_scanFrom = 0;
}

}
