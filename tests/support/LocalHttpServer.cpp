#include "support/LocalHttpServer.h"

#include <stdexcept>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace testenv
{
LocalHttpServer::LocalHttpServer(std::string answer, bool silent)
    : m_answer(std::move(answer)), m_silent(silent)
{
    m_listen = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof(address);
    if (m_listen < 0 || bind(m_listen, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        listen(m_listen, 8) != 0 ||
        getsockname(m_listen, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("cannot start the local HTTP server");
    m_port = ntohs(address.sin_port);
    m_thread = std::thread([this] { Serve(); });
}

LocalHttpServer::~LocalHttpServer()
{
    m_stop = true;
    m_thread.join();
    for (int fd : m_held)
        close(fd);
    close(m_listen);
}

std::string LocalHttpServer::LastRequestLine() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_lastRequest.substr(0, m_lastRequest.find("\r\n"));
}

void LocalHttpServer::Serve()
{
    while (!m_stop)
    {
        pollfd p{m_listen, POLLIN, 0};
        if (poll(&p, 1, 50) <= 0)
            continue;
        const int client = accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            continue;
        std::string request;
        char buffer[1024];
        while (request.find("\r\n\r\n") == std::string::npos && !m_stop)
        {
            pollfd c{client, POLLIN, 0};
            if (poll(&c, 1, 50) <= 0)
                continue;
            const ssize_t n = recv(client, buffer, sizeof(buffer), 0);
            if (n <= 0)
                break;
            request.append(buffer, static_cast<size_t>(n));
        }
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_lastRequest = request;
        }
        if (m_silent)
        {
            m_held.push_back(client);
            continue;
        }
        for (size_t sent = 0; sent < m_answer.size();)
        {
            const ssize_t n = send(client, m_answer.data() + sent, m_answer.size() - sent, MSG_NOSIGNAL);
            if (n <= 0)
                break;
            sent += static_cast<size_t>(n);
        }
        close(client);
    }
}

std::string HttpAnswer(const std::string& status, const std::string& body,
                       const std::string& headers, bool withLength)
{
    std::string answer = "HTTP/1.1 " + status + "\r\n" + headers;
    if (withLength)
        answer += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    return answer + "Connection: close\r\n\r\n" + body;
}

std::string Utf16le(const std::u16string& text)
{
    std::string bytes;
    for (char16_t c : text)
    {
        bytes += static_cast<char>(c & 0xFF);
        bytes += static_cast<char>(c >> 8);
    }
    return bytes;
}
}
