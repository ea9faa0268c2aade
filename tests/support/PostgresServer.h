#pragma once

#include <string>

// A PostgreSQL server of a test's own: a new cluster in a temporary folder,
// on a Unix socket there only, run by an unprivileged user (the server
// refuses root, so a test run as root runs it as "nobody"). Stopped and
// removed when the object goes.
class PostgresServer
{
public:
    PostgresServer() = default;
    ~PostgresServer();
    PostgresServer(const PostgresServer&) = delete;
    PostgresServer& operator=(const PostgresServer&) = delete;

    // False with the reason (the tool's own output) when it cannot.
    bool Start(std::string& error);
    // Stops the server, as a line's server goes down; Start() again resumes
    // on the same data.
    bool Stop(std::string& error);
    // The connection string of its one database.
    std::string Connection() const;

private:
    bool Run(const std::string& command, std::string& error) const;

    std::string m_dir;
    bool m_running = false;
};
