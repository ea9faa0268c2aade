#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <string>

// An HTTP/1.0 GET through libcurl whose every wait is bounded: no step
// (looking up and connecting, waiting for the answer, each piece of it)
// lasts longer than `step`, the whole never longer than `overall`; it never
// reads more than the body limit, follows no redirection, speaks only HTTP
// and HTTPS, and stops within a tenth of a second of being cancelled. The
// answer's head is checked by HttpHead before any of the body is taken.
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
    // True only for an exact "HTTP/1.x 200" status line, a well-formed head
    // and a complete body within the limit.
    bool ok = false;
    int status = 0;
    std::string body;
    // What went wrong, for the log; empty when ok.
    std::string error;
};

HttpResult HttpGet(const std::string& host, int port, const std::string& path,
                   const HttpLimits& limits, const std::atomic<bool>& cancelled,
                   const std::function<void(HttpStage)>& progress = {});
