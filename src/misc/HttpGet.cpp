#include "misc/HttpGet.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace
{
using Clock = std::chrono::steady_clock;

constexpr size_t kMaxHeader = 16 * 1024;
constexpr auto kCancelCheck = std::chrono::milliseconds(100);

class Socket
{
public:
    explicit Socket(int fd) : m_fd(fd) {}
    ~Socket()
    {
        if (m_fd >= 0)
            close(m_fd);
    }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    int fd() const { return m_fd; }

private:
    int m_fd;
};

enum class WaitResult
{
    Ready,
    TimedOut,
    Cancelled,
    Failed,
};

// Waits for the socket to become readable or writable, at most one step and
// never past the overall deadline, looking at the cancel flag in between.
WaitResult Wait(int fd, short events, const HttpLimits& limits, Clock::time_point deadline,
                const std::atomic<bool>& cancelled)
{
    const Clock::time_point stepEnd = std::min(deadline, Clock::now() + limits.step);
    for (;;)
    {
        if (cancelled)
            return WaitResult::Cancelled;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(stepEnd - Clock::now());
        if (left.count() <= 0)
            return WaitResult::TimedOut;
        pollfd p{fd, events, 0};
        const int n = poll(&p, 1, static_cast<int>(std::min(left, kCancelCheck).count()));
        if (n > 0)
            return WaitResult::Ready;
        if (n < 0 && errno != EINTR)
            return WaitResult::Failed;
    }
}

std::string WaitError(WaitResult result, const char* what)
{
    switch (result)
    {
    case WaitResult::TimedOut:
        return std::string("timed out ") + what;
    case WaitResult::Cancelled:
        return "cancelled";
    default:
        return std::string("failed ") + what + ": " + std::strerror(errno);
    }
}

// The status of "HTTP/1.x NNN ..." or 0.
int StatusOf(const std::string& header)
{
    if (header.compare(0, 5, "HTTP/") != 0)
        return 0;
    const size_t space = header.find(' ');
    if (space == std::string::npos || space + 4 > header.size())
        return 0;
    const std::string code = header.substr(space + 1, 3);
    if (!std::all_of(code.begin(), code.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return 0;
    return std::atoi(code.c_str());
}

// The value of a header field (names compared without case), or npos-like
// empty with `found` false.
std::string Field(const std::string& header, const std::string& name, bool& found)
{
    found = false;
    size_t line = header.find("\r\n");
    while (line != std::string::npos && line + 2 < header.size())
    {
        const size_t start = line + 2;
        const size_t end = header.find("\r\n", start);
        const std::string text = header.substr(start, end == std::string::npos ? std::string::npos : end - start);
        const size_t colon = text.find(':');
        if (colon != std::string::npos && colon == name.size() &&
            std::equal(name.begin(), name.end(), text.begin(),
                       [](char a, char b) { return std::tolower(a) == std::tolower(b); }))
        {
            found = true;
            size_t v = colon + 1;
            while (v < text.size() && (text[v] == ' ' || text[v] == '\t'))
                ++v;
            return text.substr(v);
        }
        line = end;
    }
    return std::string();
}
}

HttpResult HttpGet(const std::string& host, int port, const std::string& path,
                   const HttpLimits& limits, const std::atomic<bool>& cancelled,
                   const std::function<void(HttpStage)>& progress)
{
    HttpResult result;
    const Clock::time_point deadline = Clock::now() + limits.overall;
    auto report = [&](HttpStage stage) {
        if (progress)
            progress(stage);
    };
    report(HttpStage::Connecting);

    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* addresses = nullptr;
    const std::string service = std::to_string(port);
    if (const int rc = getaddrinfo(host.c_str(), service.c_str(), &hints, &addresses); rc != 0)
    {
        result.error = "cannot look up " + host + ": " + gai_strerror(rc);
        return result;
    }
    if (cancelled)
    {
        freeaddrinfo(addresses);
        result.error = "cancelled";
        return result;
    }

    Socket socket(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (socket.fd() < 0)
    {
        freeaddrinfo(addresses);
        result.error = std::string("cannot create a socket: ") + std::strerror(errno);
        return result;
    }
    const int connected = connect(socket.fd(), addresses->ai_addr, addresses->ai_addrlen);
    const int connectErrno = errno;
    freeaddrinfo(addresses);
    if (connected != 0)
    {
        if (connectErrno != EINPROGRESS)
        {
            result.error = std::string("cannot connect: ") + std::strerror(connectErrno);
            return result;
        }
        const WaitResult waited = Wait(socket.fd(), POLLOUT, limits, deadline, cancelled);
        if (waited != WaitResult::Ready)
        {
            result.error = WaitError(waited, "connecting");
            return result;
        }
        int error = 0;
        socklen_t length = sizeof(error);
        getsockopt(socket.fd(), SOL_SOCKET, SO_ERROR, &error, &length);
        if (error != 0)
        {
            result.error = std::string("cannot connect: ") + std::strerror(error);
            return result;
        }
    }
    report(HttpStage::Connected);

    // HTTP/1.0 keeps the answer plain: no chunks, the body ends with the
    // connection.
    const std::string request = "GET " + path + " HTTP/1.0\r\nHost: " + host +
                                "\r\nAccept: */*\r\nConnection: close\r\n\r\n";
    for (size_t sent = 0; sent < request.size();)
    {
        const WaitResult waited = Wait(socket.fd(), POLLOUT, limits, deadline, cancelled);
        if (waited != WaitResult::Ready)
        {
            result.error = WaitError(waited, "sending the request");
            return result;
        }
        const ssize_t n = send(socket.fd(), request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno != EAGAIN && errno != EINTR)
        {
            result.error = std::string("cannot send the request: ") + std::strerror(errno);
            return result;
        }
        if (n > 0)
            sent += static_cast<size_t>(n);
    }

    std::string received;
    size_t headerEnd = std::string::npos;
    long long expectedLength = -1;
    char buffer[4096];
    for (;;)
    {
        const WaitResult waited = Wait(socket.fd(), POLLIN, limits, deadline, cancelled);
        if (waited != WaitResult::Ready)
        {
            result.error = WaitError(waited, "reading the answer");
            return result;
        }
        const ssize_t n = recv(socket.fd(), buffer, sizeof(buffer), 0);
        if (n < 0)
        {
            if (errno == EAGAIN || errno == EINTR)
                continue;
            result.error = std::string("cannot read the answer: ") + std::strerror(errno);
            return result;
        }
        const bool ended = n == 0;
        received.append(buffer, static_cast<size_t>(n));

        if (headerEnd == std::string::npos)
        {
            headerEnd = received.find("\r\n\r\n");
            if (headerEnd == std::string::npos)
            {
                if (ended || received.size() > kMaxHeader)
                {
                    result.error = "no complete answer header";
                    return result;
                }
                continue;
            }
            const std::string header = received.substr(0, headerEnd);
            received.erase(0, headerEnd + 4);
            result.status = StatusOf(header);
            if (result.status != 200)
            {
                result.error = "the server answered with status " + std::to_string(result.status);
                return result;
            }
            bool found = false;
            const std::string encoding = Field(header, "Transfer-Encoding", found);
            if (found && encoding != "identity")
            {
                result.error = "unsupported transfer encoding " + encoding;
                return result;
            }
            const std::string length = Field(header, "Content-Length", found);
            if (found)
            {
                char* end = nullptr;
                expectedLength = std::strtoll(length.c_str(), &end, 10);
                if (end == length.c_str() || expectedLength < 0)
                {
                    result.error = "bad content length " + length;
                    return result;
                }
                if (static_cast<unsigned long long>(expectedLength) > limits.maxBody)
                {
                    result.error = "the answer is too large";
                    return result;
                }
            }
            report(HttpStage::Receiving);
        }

        if (received.size() > limits.maxBody)
        {
            result.error = "the answer is too large";
            return result;
        }
        if (expectedLength >= 0 && received.size() >= static_cast<size_t>(expectedLength))
        {
            received.resize(static_cast<size_t>(expectedLength));
            break;
        }
        if (ended)
        {
            if (expectedLength >= 0)
            {
                result.error = "the answer ended early";
                return result;
            }
            break;
        }
    }
    result.ok = true;
    result.body = std::move(received);
    return result;
}
