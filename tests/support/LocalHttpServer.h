#pragma once

// A one-answer HTTP server on 127.0.0.1 for tests of the donors download:
// every connection gets the same canned bytes, or nothing at all.

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testenv
{
class LocalHttpServer
{
public:
    // `silent`: accept, read the request and never answer.
    explicit LocalHttpServer(std::string answer, bool silent = false);
    ~LocalHttpServer();
    LocalHttpServer(const LocalHttpServer&) = delete;
    LocalHttpServer& operator=(const LocalHttpServer&) = delete;

    int Port() const { return m_port; }
    // "127.0.0.1:PORT", as VORNIX_DONORS_SERVER takes it.
    std::string Address() const { return "127.0.0.1:" + std::to_string(m_port); }
    // The first line of the last request ("GET /donors.txt HTTP/1.0").
    std::string LastRequestLine() const;

private:
    void Serve();

    std::string m_answer;
    bool m_silent;
    int m_listen = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::vector<int> m_held;
    mutable std::mutex m_mutex;
    std::string m_lastRequest;
    std::thread m_thread;
};

// A whole answer: status line, the given header lines, a Content-Length
// unless `withLength` is false, and the body.
std::string HttpAnswer(const std::string& status, const std::string& body,
                       const std::string& headers = "", bool withLength = true);

// The text as UTF-16 little-endian bytes, as the donors list is served.
std::string Utf16le(const std::u16string& text);
}
