#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

// How a serial number is put into the chip's memory.
struct SerialFormat
{
    enum class Kind
    {
        U16LE,
        U32LE,
        U16BE,
        U32BE,
        Ascii, // the pattern's text, without a terminating zero
    };
    Kind kind = Kind::U16LE;
    std::string pattern; // Ascii: printf-style, one integer conversion

    // Parses "u16le", "u32le", "u16be", "u32be" or "ascii:PATTERN" (such as
    // "ascii:SN%06u": one conversion of d, i, u, x, X or o with flags and
    // width, "%%" for a percent sign). False with a reason when malformed.
    static bool Parse(const std::string& text, SerialFormat& format, std::string& error);

    // The bytes of `number`; false when it does not fit a binary format.
    bool Encode(uint32_t number, std::vector<uint8_t>& bytes) const;
    // The number as the log shows it: the ASCII text (as long as the
    // pattern makes it), else decimal.
    std::string Text(uint32_t number) const;
    // The largest number the format holds.
    uint32_t Largest() const;
    // The number of a scanned code: its digits, or the format's text of it
    // ("SN000123" for ascii:SN%06u). False with a reason when the code is
    // no number of the format or the format cannot hold it.
    bool Scan(const std::string& code, uint32_t& number, std::string& error) const;
};

// Hands out serial numbers, each once. The next number is kept in a file,
// written (temporary file, then rename) before a number is handed out, so a
// crash may lose a number but never gives one twice, and a restart goes on
// where the last run stopped. Shared by every programmer of a run.
//
// One holder at a time: an open store holds an exclusive lock on
// FILE.lock until it is destroyed or opened again, so two runs (processes,
// or two objects in one) never hand out the same numbers. The system drops
// the lock when the process ends however it ends; the lock file stays.
class SerialNumbers
{
public:
    SerialNumbers() = default;
    ~SerialNumbers();
    SerialNumbers(const SerialNumbers&) = delete;
    SerialNumbers& operator=(const SerialNumbers&) = delete;

    // Uses `file` when it exists (its number wins over `start`), else starts
    // at `start`; no number past `largest` is handed out. False with a
    // reason when another holder has the file, or it is no regular file,
    // unreadable or damaged, or cannot be written, or its next number is
    // past `largest`.
    bool Open(const std::string& file, uint32_t start, uint32_t step, std::string& error,
              uint32_t largest = UINT32_MAX);

    // The lock file of a store.
    static std::string LockFile(const std::string& file);

    // The next number; false when the numbers ran out (past 2^32 - 1) or the
    // file cannot be written.
    bool Take(uint32_t& number, std::string& error);

    uint32_t Next() const;

private:
    bool Load(uint32_t start, std::string& error);
    bool Store(uint64_t next, std::string& error);
    bool Lock(const std::string& file, std::string& error);
    void Unlock();

    mutable std::mutex m_mutex;
    int m_lock = -1; // descriptor of the lock file while held
    std::string m_file;
    uint64_t m_next = 0;
    uint32_t m_step = 1;
    uint64_t m_largest = UINT32_MAX;
};
