#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <string>

// A small HTTP/1.0 GET over plain sockets whose every wait is bounded: it
// never takes longer than the overall limit (the host lookup aside, which
// the caller bounds by not waiting for it), never reads more than the body
// limit, and stops within a tenth of a second of being cancelled.
struct HttpLimits
{
    std::chrono::milliseconds step{5000};
    std::chrono::milliseconds overall{10000};
    size_t maxBody = 64 * 1024;
};

enum class HttpStage
{
    Connecting,
    // The connection stands; the request is being sent.
    Connected,
    // A "200" response header has arrived; the body is being read.
    Receiving,
};

struct HttpResult
{
    // True only for status 200 with a complete body within the limit.
    bool ok = false;
    int status = 0;
    std::string body;
    // What went wrong, for the log; empty when ok.
    std::string error;
};

HttpResult HttpGet(const std::string& host, int port, const std::string& path,
                   const HttpLimits& limits, const std::atomic<bool>& cancelled,
                   const std::function<void(HttpStage)>& progress = {});
