#include "support/PostgresServer.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
const char kBin[] = "/usr/lib/postgresql/15/bin/";

std::string Slurp(const std::string& file)
{
    std::ifstream in(file);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}
}

PostgresServer::~PostgresServer()
{
    std::string ignored;
    if (m_running)
        Stop(ignored);
    if (!m_dir.empty())
    {
        std::error_code failed;
        std::filesystem::remove_all(m_dir, failed);
    }
}

bool PostgresServer::Run(const std::string& command, std::string& error) const
{
    // As root, the server's own user is "nobody".
    const std::string as = geteuid() == 0 ? "setpriv --reuid=nobody --regid=nogroup --clear-groups " : "";
    const std::string output = m_dir + "/tool.txt";
    const std::string line = "cd '" + m_dir + "' && " + as + command + " >'" + output + "' 2>&1";
    if (std::system(line.c_str()) == 0)
        return true;
    error = command + " failed:\n" + Slurp(output);
    return false;
}

bool PostgresServer::Start(std::string& error)
{
    if (access((std::string(kBin) + "initdb").c_str(), X_OK) != 0)
    {
        error = std::string(kBin) + "initdb is missing: install the postgresql package";
        return false;
    }
    if (m_dir.empty())
    {
        char dir[] = "/tmp/vornix-pg-XXXXXX";
        if (!mkdtemp(dir))
        {
            error = "cannot make a folder for the server";
            return false;
        }
        m_dir = dir;
        chmod(dir, 0755);
        if (geteuid() == 0)
        {
            const passwd* nobody = getpwnam("nobody");
            if (!nobody || chown(dir, nobody->pw_uid, nobody->pw_gid) != 0)
            {
                error = "cannot give " + m_dir + " to the user nobody";
                return false;
            }
        }
        if (!Run(std::string(kBin) + "initdb -D '" + m_dir + "/data' -A trust -U vornix --no-sync -E UTF8 --locale=C",
                 error))
            return false;
    }
    if (!Run(std::string(kBin) + "pg_ctl -D '" + m_dir + "/data' -l '" + m_dir + "/server.log' -w -o \"-k '" + m_dir +
                 "' -c listen_addresses='' -c fsync=off -c max_connections=40\" start",
             error))
    {
        error += Slurp(m_dir + "/server.log");
        return false;
    }
    m_running = true;
    return true;
}

bool PostgresServer::Stop(std::string& error)
{
    m_running = false;
    return Run(std::string(kBin) + "pg_ctl -D '" + m_dir + "/data' -w -m fast stop", error);
}

std::string PostgresServer::Connection() const
{
    return "postgresql:///postgres?host=" + m_dir + "&user=vornix";
}
