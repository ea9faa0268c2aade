#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include <wx/string.h>

// SHA-256 as FIPS 180-2 defines it, fed in pieces of any size.
class Sha256
{
public:
    Sha256();
    void Update(const void* data, size_t length);
    // The digest of everything fed so far; the object is spent afterwards.
    std::array<uint8_t, 32> Finish();
    // Finish() as 64 lower-case hexadecimal characters.
    std::string FinishHex();

private:
    void Block(const uint8_t* block);

    uint32_t m_state[8];
    uint8_t m_buffer[64];
    size_t m_buffered = 0;
    uint64_t m_length = 0;
};

// How hashing a file went.
enum class FileHashResult
{
    Done,
    CannotOpen,
    // Opened, but a read failed before the end: the digest is meaningless.
    ReadFailed,
};

// Hashes the file in 16 KiB pieces through one buffer; `digest` receives
// 64 lower-case hexadecimal characters when the result is Done and is left
// as it was otherwise.
FileHashResult HashFile(const wxString& path, wxString& digest);

// The file's digest; false (digest untouched) when the file cannot be
// opened. A read that fails midway gives an empty digest, which matches no
// expected value.
bool ComputeFileSHA256(const wxString& path, wxString& digest);
