#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// A serial port through termios: raw bytes at one baud rate, reads with a
// time limit, and the modem lines an Arduino's auto-reset hangs on.
class SerialPort
{
public:
    SerialPort() = default;
    ~SerialPort() { Close(); }
    SerialPort(const SerialPort&) = delete;
    SerialPort& operator=(const SerialPort&) = delete;

    // False (errno kept) when the port cannot be opened or the baud rate is
    // not one termios knows.
    bool Open(const std::string& path, int baud);
    void Close();
    bool IsOpen() const { return m_fd >= 0; }
    int Baud() const { return m_baud; }

    // Pulls DTR and RTS low and lets them go again, which resets a board
    // with auto-reset. False when the port has no modem lines (a
    // pseudo-terminal), which is no failure of the port.
    bool PulseReset();
    bool Write(const uint8_t* data, size_t length);
    // Reads exactly `length` bytes unless `timeoutMs` passes with nothing
    // new; returns how many arrived. A port gone reads as 0 at once.
    size_t Read(uint8_t* buffer, size_t length, int timeoutMs);
    // Drops what arrived and was not read.
    void DropInput();
    // Whether the last read or write found the port gone (unplugged).
    bool Lost() const { return m_bLost; }

private:
    int m_fd = -1;
    int m_baud = 0;
    bool m_bLost = false;
};
