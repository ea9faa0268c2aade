#include "support/TestEnv.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <unistd.h>

namespace fs = std::filesystem;

namespace testenv
{
namespace
{
std::string g_home;
}

void IsolateHome()
{
    char pattern[] = "/tmp/vornix-test-XXXXXX";
    if (!mkdtemp(pattern))
        throw std::runtime_error("cannot create a temporary home");
    g_home = pattern;
    setenv("HOME", g_home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (g_home + "/.config").c_str(), 1);
    setenv("XDG_STATE_HOME", (g_home + "/.local/state").c_str(), 1);
    setenv("XDG_DATA_HOME", (g_home + "/.local/share").c_str(), 1);
    setenv("XDG_CACHE_HOME", (g_home + "/.cache").c_str(), 1);
    BlockDonorsServer();
}

// Port 1 (tcpmux) is closed on any machine that runs the tests: a connection
// is refused at once.
void BlockDonorsServer() { setenv("VORNIX_DONORS_SERVER", "127.0.0.1:1", 1); }

void RemoveHome()
{
    if (g_home.empty())
        return;
    std::error_code ignored;
    fs::remove_all(g_home, ignored);
}

const std::string& Home() { return g_home; }

std::string MakeTempDir(const std::string& stem)
{
    std::string pattern = g_home + "/" + stem + "-XXXXXX";
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("cannot create " + pattern);
    return pattern;
}

ScopedCwd::ScopedCwd(const std::string& dir) : m_previous(fs::current_path().string())
{
    fs::current_path(dir);
}

ScopedCwd::~ScopedCwd() { fs::current_path(m_previous); }
}
