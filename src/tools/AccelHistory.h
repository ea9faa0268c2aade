#pragma once

#include <array>
#include <deque>

// The accelerometer readings of the last seconds, oldest first, for the
// live plot. Times are in seconds on any steady clock.
class AccelHistory
{
public:
    struct Sample
    {
        double time;
        std::array<int, 3> value; // X, Y, Z, clamped
    };

    explicit AccelHistory(double span = 10.0) : m_span(span) {}

    // Adds a reading and forgets those older than the span before it.
    void Add(double time, int x, int y, int z);
    const std::deque<Sample>& Samples() const { return m_samples; }
    double Span() const { return m_span; }

private:
    double m_span;
    std::deque<Sample> m_samples;
};
