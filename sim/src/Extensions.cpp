#include "Extensions.h"

#include <cmath>

namespace usbasp_sim
{

UartBridge::UartBridge()
    : m_peer([](const std::string& in) { return in; }),
      m_greeting("Virtual target ready\r\n")
{
}

void UartBridge::Start()
{
    if (!m_running && !(m_side && m_side->Talks()))
        m_waiting += m_greeting;
    m_running = true;
}

void UartBridge::Stop()
{
    m_running = false;
}

void UartBridge::FromHost(const std::string& bytes)
{
    m_received += bytes;
    if (m_side && m_side->Talks())
        m_side->FromHost(bytes);
    else if (m_peer)
        m_waiting += m_peer(bytes);
}

std::string UartBridge::Take(size_t count)
{
    const std::string taken = m_waiting.substr(0, count);
    m_waiting.erase(0, taken.size());
    return taken;
}

Accelerometer::Accelerometer() : m_origin(std::chrono::steady_clock::now())
{
}

void Accelerometer::Fix(int16_t x, int16_t y, int16_t z)
{
    m_fixedValue = {x, y, z};
    m_fixed = true;
}

std::array<int16_t, 3> Accelerometer::Reading() const
{
    if (m_fixed)
        return m_fixedValue;
    // Gravity (16384 counts per g at the default range) seen by a board
    // rocking slowly about two axes.
    const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - m_origin).count();
    const double pitch = 0.8 * std::sin(0.9 * t);
    const double roll = 0.6 * std::sin(0.55 * t + 1.0);
    const double g = 16384.0;
    const double x = g * std::sin(pitch);
    const double y = g * std::sin(roll) * std::cos(pitch);
    const double z = g * std::cos(roll) * std::cos(pitch);
    return {static_cast<int16_t>(std::lround(x)), static_cast<int16_t>(std::lround(y)),
            static_cast<int16_t>(std::lround(z))};
}

}
