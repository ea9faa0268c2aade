#pragma once

#include <cstddef>
#include <string>

// The head of an HTTP answer as the donors download accepts it, taken line
// by line as it arrives: a status line that is exactly "HTTP/1.x 200" (a
// reason may follow), at most one Content-Length of plain digits, no
// transfer encoding but identity, all within 16 KiB. Other header lines
// are not looked at.
class HttpHead
{
public:
    // One line, its line end included or not. False once the answer is
    // refused; Error() then says why.
    bool Take(const std::string& line);

    // The blank line that ends the head has been taken.
    bool Complete() const { return m_complete; }
    // The status of a well-formed status line, else 0.
    int Status() const { return m_status; }
    // The announced length of the body, or -1 when there is none.
    long long ContentLength() const { return m_length; }
    const std::string& Error() const { return m_error; }

private:
    bool Refuse(std::string reason);
    bool TakeStatusLine(const std::string& line);
    bool TakeField(const std::string& line);

    size_t m_bytes = 0;
    bool m_sawStatus = false;
    bool m_complete = false;
    int m_status = 0;
    long long m_length = -1;
    std::string m_error;
};
