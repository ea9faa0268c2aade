#include "tools/AccelHistory.h"

#include "tools/Tilt.h"

void AccelHistory::Add(double time, int x, int y, int z)
{
    // A clock that went back (or a fresh start) begins a new history.
    if (!m_samples.empty() && time < m_samples.back().time)
        m_samples.clear();
    m_samples.push_back({time, {ClampAccel(x), ClampAccel(y), ClampAccel(z)}});
    while (m_samples.front().time < time - m_span)
        m_samples.pop_front();
}
