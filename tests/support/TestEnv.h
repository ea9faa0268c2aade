#pragma once

#include <string>

namespace testenv
{
// Points HOME and the XDG folders at a fresh temporary folder for this run.
void IsolateHome();

// Points the donors download at a local port where nothing listens, so no
// test reaches the maker's server; IsolateHome() does it first, and tests
// that change VORNIX_DONORS_SERVER call it to restore it.
void BlockDonorsServer();

// Removes the temporary home and all below it (at the end of the run: every
// test case runs as a process of its own).
void RemoveHome();

// The temporary home made by IsolateHome().
const std::string& Home();

// A new empty folder below the temporary home.
std::string MakeTempDir(const std::string& stem);

// The program's data folder (its working directory at run time).
inline std::string DataDir() { return VORNIX_DATA_DIR; }
inline std::string TestDir() { return VORNIX_TEST_DIR; }

// Runs the current folder change for the lifetime of the object.
class ScopedCwd
{
public:
    explicit ScopedCwd(const std::string& dir);
    ~ScopedCwd();
    ScopedCwd(const ScopedCwd&) = delete;
    ScopedCwd& operator=(const ScopedCwd&) = delete;

private:
    std::string m_previous;
};
}
