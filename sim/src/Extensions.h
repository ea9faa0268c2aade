#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

namespace usbasp_sim
{

// The target side of the programmer's UART bridge.
class UartBridge
{
public:
    using Peer = std::function<std::string(const std::string&)>;

    // The chip's end of the wire, when it runs firmware of its own; while it
    // talks, the canned greeting and peer are silent.
    class TargetSide
    {
    public:
        virtual ~TargetSide() = default;
        virtual void FromHost(const std::string& bytes) = 0;
        virtual bool Talks() const = 0;
    };
    void Wire(TargetSide* side) { m_side = side; }

    UartBridge();
    void Start();
    void Stop();
    bool Running() const { return m_running; }
    void FromHost(const std::string& bytes);
    void FromTarget(const std::string& bytes) { m_waiting += bytes; }
    size_t Waiting() const { return m_waiting.size(); }
    std::string Take(size_t count);

    void SetPeer(Peer peer) { m_peer = std::move(peer); }
    void SetGreeting(const std::string& greeting) { m_greeting = greeting; }
    const std::string& Received() const { return m_received; }

private:
    Peer m_peer;
    TargetSide* m_side = nullptr;
    std::string m_greeting;
    std::string m_waiting;
    std::string m_received;
    bool m_running = false;
};

// An MPU6050 on the programmer's I2C pins, on a board being tilted slowly.
class Accelerometer
{
public:
    Accelerometer();
    void Start() { m_started = true; }
    bool Started() const { return m_started; }
    std::array<int16_t, 3> Reading() const;
    void Fix(int16_t x, int16_t y, int16_t z);
    void Release() { m_fixed = false; }

private:
    std::chrono::steady_clock::time_point m_origin;
    std::array<int16_t, 3> m_fixedValue{};
    bool m_fixed = false;
    bool m_started = false;
};

}
