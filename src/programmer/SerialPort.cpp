#include "programmer/SerialPort.h"

#include <cerrno>
#include <chrono>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace
{
speed_t Speed(int baud)
{
    switch (baud)
    {
    case 9600:
        return B9600;
    case 19200:
        return B19200;
    case 38400:
        return B38400;
    case 57600:
        return B57600;
    case 115200:
        return B115200;
    case 230400:
        return B230400;
    default:
        return B0;
    }
}
}

bool SerialPort::Open(const std::string& path, int baud)
{
    Close();
    const speed_t speed = Speed(baud);
    if (speed == B0)
    {
        errno = EINVAL;
        return false;
    }
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    termios t{};
    if (tcgetattr(fd, &t) != 0)
    {
        const int error = errno;
        ::close(fd);
        errno = error;
        return false;
    }
    cfmakeraw(&t);
    t.c_cflag |= CLOCAL | CREAD;
    t.c_cflag &= ~(CSTOPB | CRTSCTS);
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    cfsetispeed(&t, speed);
    cfsetospeed(&t, speed);
    if (tcsetattr(fd, TCSANOW, &t) != 0)
    {
        const int error = errno;
        ::close(fd);
        errno = error;
        return false;
    }
    m_fd = fd;
    m_baud = baud;
    m_bLost = false;
    return true;
}

void SerialPort::Close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

bool SerialPort::PulseReset()
{
    int lines = TIOCM_DTR | TIOCM_RTS;
    if (ioctl(m_fd, TIOCMBIC, &lines) != 0)
        return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ioctl(m_fd, TIOCMBIS, &lines);
    return true;
}

bool SerialPort::Write(const uint8_t* data, size_t length)
{
    size_t sent = 0;
    while (sent < length && m_fd >= 0)
    {
        const ssize_t n = ::write(m_fd, data + sent, length - sent);
        if (n > 0)
        {
            sent += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR)
        {
            m_bLost = true;
            return false;
        }
        pollfd p{m_fd, POLLOUT, 0};
        if (poll(&p, 1, 1000) <= 0 || (p.revents & (POLLERR | POLLHUP | POLLNVAL)))
        {
            m_bLost = (p.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0;
            return false;
        }
    }
    return sent == length;
}

size_t SerialPort::Read(uint8_t* buffer, size_t length, int timeoutMs)
{
    size_t got = 0;
    while (got < length && m_fd >= 0)
    {
        pollfd p{m_fd, POLLIN, 0};
        const int ready = poll(&p, 1, timeoutMs);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            break;
        if (!(p.revents & POLLIN) && (p.revents & (POLLERR | POLLHUP | POLLNVAL)))
        {
            m_bLost = true;
            break;
        }
        const ssize_t n = ::read(m_fd, buffer + got, length - got);
        if (n > 0)
            got += static_cast<size_t>(n);
        else if (n == 0 || (errno != EAGAIN && errno != EINTR))
        {
            m_bLost = true;
            break;
        }
    }
    return got;
}

void SerialPort::DropInput()
{
    if (m_fd >= 0)
        tcflush(m_fd, TCIFLUSH);
}
