// What the production store adds to a board: the time to take a number and
// record the board as started, and to record its result. SQLite on one
// station (one process, four programmers), and PostgreSQL with 8 station
// processes of 4 programmers each on one server (started here, as the tests
// start theirs, with fsync off; --db URL for a server of your own). The
// figure is a board's two records (take the number and record it started,
// record its result), without the time between them.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "production/ProductionStore.h"
#include "support/PostgresServer.h"

namespace
{
using Clock = std::chrono::steady_clock;
// The time a board takes on its programmer between its two records (0: back
// to back, the store's worst case).
int g_pauseMs = 0;

// Each programmer's boards: the milliseconds of Begin + Finish of each.
std::vector<double> Station(ProductionStore& store, int programmers, int boards)
{
    std::vector<std::vector<double>> times(programmers);
    std::vector<std::thread> threads;
    for (int p = 0; p < programmers; ++p)
        threads.emplace_back([&, p] {
            for (int i = 0; i < boards; ++i)
            {
                StoredBoard board;
                board.time = StoreTimeNow();
                board.station = "bench";
                board.programmerPort = "usb:SIM" + std::to_string(p + 1);
                board.chip = "ATmega328P";
                board.flashSha256 = std::string(64, '0');
                std::string error;
                const auto start = Clock::now();
                bool ok = store.Begin(board, true, error);
                double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
                std::this_thread::sleep_for(std::chrono::milliseconds(g_pauseMs));
                board.result = "PASS";
                const auto finish = Clock::now();
                ok = ok && store.Finish(board, error);
                if (!ok)
                {
                    std::fprintf(stderr, "store_bench: %s\n", error.c_str());
                    std::exit(1);
                }
                ms += std::chrono::duration<double, std::milli>(Clock::now() - finish).count();
                times[p].push_back(ms);
            }
        });
    for (std::thread& t : threads)
        t.join();
    std::vector<double> all;
    for (const auto& t : times)
        all.insert(all.end(), t.begin(), t.end());
    return all;
}

void Print(const char* what, std::vector<double> times)
{
    std::sort(times.begin(), times.end());
    const auto at = [&](double q) { return times[std::min(times.size() - 1, size_t(q * times.size()))]; };
    std::printf("%-44s %6zu boards  median %7.3f ms  p99 %7.3f ms  max %7.3f ms\n", what, times.size(), at(0.5),
                at(0.99), times.back());
}
}

int main(int argc, char** argv)
{
    std::string db;
    int boards = 100;
    for (int i = 1; i < argc; ++i)
        if (!std::strcmp(argv[i], "--db") && i + 1 < argc)
            db = argv[++i];
        else if (!std::strcmp(argv[i], "--boards") && i + 1 < argc)
            boards = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--pause") && i + 1 < argc)
            g_pauseMs = std::atoi(argv[++i]);
        else
        {
            std::fprintf(stderr, "usage: store_bench [--db postgresql://...] [--boards N per programmer] [--pause MS per board]\n");
            return 2;
        }

    std::string error;
    char dir[] = "/tmp/store-bench-XXXXXX";
    if (!mkdtemp(dir))
        return 1;
    {
        std::unique_ptr<ProductionStore> store = OpenSqliteStore(std::string(dir) + "/run.db", "", error);
        if (!store || !store->Plan(SerialPlan(), error))
        {
            std::fprintf(stderr, "store_bench: %s\n", error.c_str());
            return 1;
        }
        Print("SQLite, 1 station x 4 programmers", Station(*store, 4, boards));
    }
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);

    PostgresServer server;
    if (db.empty())
    {
        if (!server.Start(error))
        {
            std::fprintf(stderr, "store_bench: the PostgreSQL server did not start: %s\n", error.c_str());
            return 1;
        }
        db = server.Connection();
    }
    {
        std::unique_ptr<ProductionStore> store = OpenPostgresStore(db, error);
        if (!store || !store->Plan(SerialPlan(), error))
        {
            std::fprintf(stderr, "store_bench: %s\n", error.c_str());
            return 1;
        }
    }
    // Eight station processes, each writing its times to a pipe.
    constexpr int kStations = 8;
    std::vector<std::pair<pid_t, int>> children;
    for (int s = 0; s < kStations; ++s)
    {
        int fds[2];
        if (pipe(fds) != 0)
            return 1;
        const pid_t pid = fork();
        if (pid == 0)
        {
            close(fds[0]);
            std::unique_ptr<ProductionStore> store = OpenPostgresStore(db, error);
            if (!store || !store->Plan(SerialPlan(), error))
                _exit(1);
            const std::vector<double> times = Station(*store, 4, boards);
            const ssize_t size = static_cast<ssize_t>(times.size() * sizeof(double));
            _exit(write(fds[1], times.data(), times.size() * sizeof(double)) == size ? 0 : 1);
        }
        close(fds[1]);
        children.emplace_back(pid, fds[0]);
    }
    std::vector<double> all;
    for (auto [pid, fd] : children)
    {
        std::vector<double> times(static_cast<size_t>(4 * boards));
        size_t got = 0;
        const size_t want = times.size() * sizeof(double);
        for (ssize_t n; got < want && (n = read(fd, reinterpret_cast<char*>(times.data()) + got, want - got)) > 0;)
            got += static_cast<size_t>(n);
        close(fd);
        int status = 0;
        waitpid(pid, &status, 0);
        if (got != want || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        {
            std::fprintf(stderr, "store_bench: a station process failed\n");
            return 1;
        }
        all.insert(all.end(), times.begin(), times.end());
    }
    Print("PostgreSQL, 8 stations x 4 programmers", all);
    return 0;
}
