// usbasp-sim-board: a virtual board in the foreground. It runs the chip of a
// state file, offers its UART as a pseudo-terminal (a USB-serial adapter:
// opening the port resets the board, as an Arduino's auto-reset does) and
// prints what the firmware sends, until Ctrl-C, with the state saved.
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <strings.h>
#include <termios.h>
#include <unistd.h>

#include "CoreClock.h"
#include "Parts.h"
#include "usbasp_sim/Sim.h"

namespace
{
volatile std::sig_atomic_t g_stop = 0;

void Stop(int)
{
    g_stop = 1;
}

const char kUsage[] = "usage: usbasp-sim-board [--chip PART] [--state FILE] [--flash FILE.hex] [--boot FILE.hex]\n"
                      "                        [--fuses LOW,HIGH,EXT] [--serial PATH]\n";

struct Options
{
    std::string chip, state, flash, boot, serial, fuses;
};

bool Parse(int argc, char** argv, Options& o)
{
    const char* v = std::getenv("USBASP_SIM_SERIAL");
    o.serial = v ? v : "";
    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        std::string* value = arg == "--chip" ? &o.chip : arg == "--state" ? &o.state : arg == "--flash" ? &o.flash
                           : arg == "--boot" ? &o.boot : arg == "--serial" ? &o.serial : arg == "--fuses" ? &o.fuses : nullptr;
        if (!value || i + 1 >= argc)
            return false;
        *value = argv[++i];
    }
    return true;
}

// The data records of an Intel HEX file by address (types 00 to 05; the
// start addresses are of no use here); false when it is not one.
bool LoadHex(const std::string& path, std::vector<std::pair<uint32_t, std::vector<uint8_t>>>& chunks)
{
    FILE* file = std::fopen(path.c_str(), "r");
    if (!file)
        return false;
    uint32_t base = 0;
    bool ended = false, good = true;
    char line[600];
    while (good && !ended && std::fgets(line, sizeof line, file))
    {
        std::string text(line);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
            text.pop_back();
        if (text.empty())
            continue;
        std::vector<uint8_t> bytes;
        good = text[0] == ':' && text.size() % 2 == 1 && text.size() >= 11;
        const auto digit = [](char ch) {
            return ch >= '0' && ch <= '9' ? ch - '0' : ch >= 'A' && ch <= 'F' ? ch - 'A' + 10
                                                     : ch >= 'a' && ch <= 'f' ? ch - 'a' + 10 : -1;
        };
        for (size_t i = 1; good && i + 1 < text.size(); i += 2)
        {
            const int high = digit(text[i]), low = digit(text[i + 1]);
            good = high >= 0 && low >= 0;
            bytes.push_back(static_cast<uint8_t>(high << 4 | low));
        }
        good = good && bytes.size() == bytes[0] + 5u;
        if (!good)
            break;
        uint8_t sum = 0;
        for (uint8_t b : bytes)
            sum = static_cast<uint8_t>(sum + b);
        const uint32_t offset = bytes[1] << 8 | bytes[2];
        const std::vector<uint8_t> data(bytes.begin() + 4, bytes.end() - 1);
        good = sum == 0;
        switch (bytes[3])
        {
        case 0x00:
            chunks.push_back({base + offset, data});
            break;
        case 0x01:
            ended = true;
            break;
        case 0x02:
            base = data.size() == 2 ? (data[0] << 8 | data[1]) << 4 : 0;
            break;
        case 0x04:
            base = data.size() == 2 ? (data[0] << 8 | data[1]) << 16 : 0;
            break;
        case 0x03:
        case 0x05:
            break;
        default:
            good = false;
        }
    }
    std::fclose(file);
    return good && ended && !chunks.empty();
}

// Programs BOOTRST with the smallest boot section that holds the address.
bool SetBootSection(const usbasp_sim::Part& part, uint32_t lowest)
{
    std::array<uint8_t, 3> fuses = {usbasp_sim::Fuse(usbasp_sim::FuseByte::Low),
                                    usbasp_sim::Fuse(usbasp_sim::FuseByte::High),
                                    usbasp_sim::Fuse(usbasp_sim::FuseByte::Extended)};
    uint32_t best = 0;
    std::array<uint8_t, 3> chosen = fuses;
    for (int which : {1, 2})
        for (int bootsz = 0; bootsz < 4; ++bootsz)
        {
            std::array<uint8_t, 3> f = fuses;
            f[which] = static_cast<uint8_t>((f[which] & ~0x07) | bootsz << 1);
            const uint32_t start = usbasp_sim::ResetAddress(part, f);
            if (start != 0 && start <= lowest && start > best)
            {
                best = start;
                chosen = f;
            }
        }
    if (best == 0)
        return false;
    usbasp_sim::SetFuse(usbasp_sim::FuseByte::High, chosen[1]);
    usbasp_sim::SetFuse(usbasp_sim::FuseByte::Extended, chosen[2]);
    return true;
}

speed_t kSpeeds[] = {B50, B75, B110, B134, B150, B200, B300, B600, B1200, B1800, B2400, B4800, B9600, B19200,
                     B38400, B57600, B115200, B230400, B460800, B500000, B576000, B921600, B1000000};
double kBauds[] = {50, 75, 110, 134, 150, 200, 300, 600, 1200, 1800, 2400, 4800, 9600, 19200, 38400, 57600,
                   115200, 230400, 460800, 500000, 576000, 921600, 1000000};

// The pseudo-terminal's master side: its baud is what the program on the
// other side set.
class Pty : public usbasp_sim::SerialAdapter
{
public:
    explicit Pty(int master) : m_master(master) {}
    double Baud() const override
    {
        termios t{};
        if (tcgetattr(m_master, &t) != 0)
            return 9600;
        const speed_t speed = cfgetospeed(&t);
        for (size_t i = 0; i < sizeof kSpeeds / sizeof kSpeeds[0]; ++i)
            if (kSpeeds[i] == speed)
                return kBauds[i];
        return 9600;
    }
    void FromTarget(const std::string& bytes) override
    {
        std::fwrite(bytes.data(), 1, bytes.size(), stdout);
        std::fflush(stdout);
        if (m_open && write(m_master, bytes.data(), bytes.size()) < 0)
        {
            // The other side is not reading: an adapter drops what it cannot send.
        }
    }
    bool m_open = false;

private:
    int m_master;
};
}

int main(int argc, char** argv)
{
    Options o;
    if (!Parse(argc, argv, o))
    {
        std::fputs(kUsage, stderr);
        return 2;
    }
    if (!o.chip.empty())
        setenv("USBASP_SIM_CHIP", o.chip.c_str(), 1);
    if (!o.state.empty())
        setenv("USBASP_SIM_STATE", o.state.c_str(), 1);
    usbasp_sim::ConfigureFromEnvironment();
    const usbasp_sim::Part* part = usbasp_sim::FindPart(usbasp_sim::ChipName());
    if (!o.chip.empty() && (!part || strcasecmp(part->name, o.chip.c_str()) != 0))
    {
        std::fprintf(stderr, "usbasp-sim-board: unknown chip \"%s\"\n", o.chip.c_str());
        return 2;
    }
    if (!o.fuses.empty())
    {
        unsigned f[3];
        char end = 0;
        if (std::sscanf(o.fuses.c_str(), "%x,%x,%x%c", &f[0], &f[1], &f[2], &end) != 3 || f[0] > 0xFF ||
            f[1] > 0xFF || f[2] > 0xFF)
        {
            std::fprintf(stderr, "usbasp-sim-board: --fuses wants three hexadecimal bytes LOW,HIGH,EXT\n");
            return 2;
        }
        usbasp_sim::SetFuse(usbasp_sim::FuseByte::Low, static_cast<uint8_t>(f[0]));
        usbasp_sim::SetFuse(usbasp_sim::FuseByte::High, static_cast<uint8_t>(f[1]));
        usbasp_sim::SetFuse(usbasp_sim::FuseByte::Extended, static_cast<uint8_t>(f[2]));
    }
    for (const std::string* file : {&o.flash, &o.boot})
    {
        if (file->empty())
            continue;
        std::vector<std::pair<uint32_t, std::vector<uint8_t>>> chunks;
        if (!LoadHex(*file, chunks))
        {
            std::fprintf(stderr, "usbasp-sim-board: cannot read \"%s\" as Intel HEX\n", file->c_str());
            return 1;
        }
        if (file == &o.flash)
            usbasp_sim::EraseChip();
        uint32_t lowest = UINT32_MAX;
        for (const auto& [address, bytes] : chunks)
        {
            usbasp_sim::SetFlash(address, bytes);
            lowest = std::min(lowest, address);
        }
        if (file == &o.boot && !SetBootSection(*part, lowest))
        {
            std::fprintf(stderr, "usbasp-sim-board: %s has no boot section at 0x%X\n", part->name, lowest);
            return 1;
        }
    }

    const int master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0 || !ptsname(master))
    {
        std::fprintf(stderr, "usbasp-sim-board: no pseudo-terminal: %s\n", std::strerror(errno));
        return 1;
    }
    termios raw{};
    tcgetattr(master, &raw);
    cfmakeraw(&raw);
    cfsetspeed(&raw, B9600);
    tcsetattr(master, TCSANOW, &raw);
    const std::string slave = ptsname(master);
    if (!o.serial.empty())
    {
        unlink(o.serial.c_str());
        if (symlink(slave.c_str(), o.serial.c_str()) != 0)
        {
            std::fprintf(stderr, "usbasp-sim-board: cannot link %s to %s: %s\n", o.serial.c_str(), slave.c_str(),
                         std::strerror(errno));
            return 1;
        }
    }
    std::printf("usbasp-sim-board: %s on %s%s%s\n", usbasp_sim::ChipName().c_str(), slave.c_str(),
                o.serial.empty() ? "" : ", linked from ", o.serial.c_str());
    std::fflush(stdout);

    std::signal(SIGINT, Stop);
    std::signal(SIGTERM, Stop);
    Pty pty(master);
    usbasp_sim::AttachSerial(&pty);
    while (!g_stop)
    {
        pollfd p{master, POLLIN, 0};
        const int ready = poll(&p, 1, 1);
        // With nobody on the slave side the master hangs up at once.
        const bool open = ready >= 0 && !(p.revents & POLLHUP);
        if (open != pty.m_open)
        {
            pty.m_open = open;
            if (open)
                usbasp_sim::RestartBoard();
        }
        if (!open)
            usleep(1000);
        if (open && (p.revents & POLLIN))
        {
            char buffer[512];
            const ssize_t n = read(master, buffer, sizeof buffer);
            if (n > 0)
                usbasp_sim::SerialToTarget(std::string(buffer, static_cast<size_t>(n)));
        }
        usbasp_sim::ServeBoard();
    }
    usbasp_sim::AttachSerial(nullptr);
    usbasp_sim::FlushState();
    if (!o.serial.empty())
        unlink(o.serial.c_str());
    close(master);
    std::printf("\nusbasp-sim-board: stopped, state saved\n");
    return 0;
}
