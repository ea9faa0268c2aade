#pragma once

#include <string>

namespace testenv
{
// Points HOME and the XDG folders at a fresh temporary folder for this run.
void IsolateHome();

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
