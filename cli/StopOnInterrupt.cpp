#include "StopOnInterrupt.h"

#include <atomic>
#include <csignal>

namespace
{
// Set by whichever thread takes the signal, read by the command's own: a
// lock-free atomic is safe in a handler and seen across threads.
std::atomic<bool> g_stop{false};
static_assert(std::atomic<bool>::is_always_lock_free);

extern "C" void OnStop(int)
{
    g_stop = true;
    std::signal(SIGINT, SIG_DFL);
}
}

StopOnInterrupt::StopOnInterrupt()
{
    g_stop = false;
    m_previous = std::signal(SIGINT, OnStop);
}

StopOnInterrupt::~StopOnInterrupt() { std::signal(SIGINT, m_previous); }

bool StopOnInterrupt::Stopped() const { return g_stop; }
