#include "Board.h"

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>

#include <fcntl.h>
#include <unistd.h>

#include <simavr/avr_eeprom.h>
#include <simavr/avr_ioport.h>
#include <simavr/avr_uart.h>
#include <simavr/sim_avr.h>
#include <simavr/sim_io.h>

#include "StateLock.h"

namespace usbasp_sim
{
namespace
{
// The programmer's bridge runs at the baud its firmware was built for.
constexpr double kBridgeBaud = 9600;
// Simulated time a single look may catch up; a host that looked away longer
// finds the board that much behind real time instead of waiting for it.
constexpr double kMaxCatchUpSeconds = 0.05;

void Warn(const std::string& text)
{
    std::fprintf(stderr, "usbasp-sim: %s\n", text.c_str());
}

void WarnOnce(const std::string& text)
{
    static std::set<std::string>* said = new std::set<std::string>;
    if (said->insert(text).second)
        Warn(text);
}

void Quiet(avr_t*, const int, const char*, va_list)
{
}

// Where the firmware's UART sets its speed (data-space addresses); a part
// without a UART talks through a pin the bridge listens on (its MISO).
struct UartWiring
{
    const char* part;
    char uart;              // simavr's name of the port, 0: none
    uint16_t ucsra, ubrrl, ubrrh;
    char txPort;            // software UART: the port and pin
    int txPin;
};

const UartWiring kUarts[] = {
    {"ATmega8", '0', 0x2B, 0x29, 0x40, 0, 0},   {"ATmega16", '0', 0x2B, 0x29, 0x40, 0, 0},
    {"ATmega32", '0', 0x2B, 0x29, 0x40, 0, 0},  {"ATtiny2313", '0', 0x2B, 0x29, 0x22, 0, 0},
    {"ATmega32U4", '1', 0xC8, 0xCC, 0xCD, 0, 0}, {"ATtiny13", 0, 0, 0, 0, 'B', 1},
    {"ATtiny85", 0, 0, 0, 0, 'B', 1},           {"ATtiny84", 0, 0, 0, 0, 'A', 5},
};
const UartWiring kMegaUart = {nullptr, '0', 0xC0, 0xC4, 0xC5, 0, 0};

const UartWiring& UartOf(const Part& part)
{
    for (const UartWiring& w : kUarts)
        if (std::strcmp(w.part, part.name) == 0)
            return w;
    return kMegaUart;
}

std::string CoreName(const Part& part)
{
    std::string name = part.name;
    for (char& ch : name)
        ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return name;
}

// Cores once made are kept for the next board of the same part: simavr 1.6
// does not free the IRQ tables of its modules when a core is terminated, so
// making and terminating one per board would leak a little each time.
std::map<std::string, std::vector<avr_t*>>& SparesOfPart()
{
    static auto* spares = new std::map<std::string, std::vector<avr_t*>>;
    return *spares;
}

bool Blank(const std::vector<uint8_t>& flash)
{
    return std::all_of(flash.begin(), flash.end(), [](uint8_t b) { return b == 0xFF; });
}
}

std::unique_ptr<Board> Board::Make(const Part& part)
{
    return std::unique_ptr<Board>(new Board(part));
}

Board::Board(const Part& part) : m_part(&part)
{
}

avr_t* Board::NewCore(const Part& part)
{
    avr_global_logger_set(Quiet);
    // Some of simavr's part makers print on standard output.
    std::fflush(stdout);
    const int saved = dup(STDOUT_FILENO);
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved >= 0 && null >= 0)
        dup2(null, STDOUT_FILENO);
    avr_t* avr = avr_make_mcu_by_name(CoreName(part).c_str());
    std::fflush(stdout);
    if (saved >= 0 && null >= 0)
        dup2(saved, STDOUT_FILENO);
    for (int fd : {saved, null})
        if (fd >= 0)
            close(fd);
    if (!avr)
        return nullptr;
    if (avr_init(avr) != 0 || avr->flashend + 1 != part.flashSize || avr->e2end + 1 != part.eepromSize)
    {
        avr_terminate(avr);
        std::free(avr);
        return nullptr;
    }
    // The core's own time keeping sleeps in real time; ours runs it lazily.
    avr->sleep = [](avr_t*, avr_cycle_count_t) {};
    const UartWiring& wiring = UartOf(part);
    if (wiring.uart)
    {
        uint32_t flags = 0;
        avr_ioctl(avr, AVR_IOCTL_UART_SET_FLAGS(wiring.uart), &flags);
    }
    return avr;
}

bool Board::MakeCore()
{
    if (m_avr || m_noCore)
        return m_avr != nullptr;
    std::vector<avr_t*>& spares = SparesOfPart()[m_part->name];
    if (!spares.empty())
    {
        m_avr = spares.back();
        spares.pop_back();
    }
    else
    {
        m_avr = NewCore(*m_part);
    }
    if (!m_avr)
    {
        m_noCore = true;
        WarnOnce(std::string("no processor core for ") + m_part->name +
                 "; the chip keeps its memories but runs nothing");
        return false;
    }
    const UartWiring& wiring = UartOf(*m_part);
    if (wiring.uart)
    {
        const uint32_t ctl = AVR_IOCTL_UART_GETIRQ(wiring.uart);
        avr_irq_t* out = avr_io_getirq(m_avr, ctl, UART_IRQ_OUTPUT);
        m_uartIn = avr_io_getirq(m_avr, ctl, UART_IRQ_INPUT);
        avr_irq_t* xoff = avr_io_getirq(m_avr, ctl, UART_IRQ_OUT_XOFF);
        avr_irq_t* xon = avr_io_getirq(m_avr, ctl, UART_IRQ_OUT_XON);
        if (out && m_uartIn && xoff && xon)
        {
            m_hasUart = true;
            Listen(out, OnUartByte);
            Listen(xoff, OnXoff);
            Listen(xon, OnXon);
        }
    }
    else if (avr_irq_t* pin = avr_io_getirq(m_avr, AVR_IOCTL_IOPORT_GETIRQ(wiring.txPort), wiring.txPin))
    {
        Listen(pin, OnTxPin);
    }
    return true;
}

void Board::Listen(avr_irq_t* irq, void (*notify)(avr_irq_t*, uint32_t, void*))
{
    avr_irq_register_notify(irq, notify, this);
    m_listening.push_back({irq, notify});
}

Board::~Board()
{
    if (!m_avr)
        return;
    for (const auto& [irq, notify] : m_listening)
        avr_irq_unregister_notify(irq, notify, this);
    SparesOfPart()[m_part->name].push_back(m_avr);
}

bool Board::Running() const
{
    return m_runs && (m_avr->state == cpu_Running || m_avr->state == cpu_Sleeping);
}

double Board::SimSeconds() const
{
    return m_hz > 0 ? m_waited + static_cast<double>(m_avr->cycle - m_startCycle) / m_hz : 0;
}

double Board::FirmwareBaud() const
{
    const UartWiring& w = UartOf(*m_part);
    if (!w.uart)
        return kBridgeBaud; // a software UART's bits are on the line already
    const uint8_t high = m_avr->data[w.ubrrh];
    // ATmega8/16/32 share UBRRH with UCSRC; URSEL set means the latter.
    const unsigned ubrr = ((w.ubrrh == 0x40 && (high & 0x80)) ? 0 : (high & 0x0F)) << 8 | m_avr->data[w.ubrrl];
    const bool u2x = (m_avr->data[w.ucsra] & 0x02) != 0;
    return m_hz / ((u2x ? 8.0 : 16.0) * (ubrr + 1));
}

void Board::OnUartByte(avr_irq_t*, uint32_t value, void* param)
{
    auto* b = static_cast<Board*>(param);
    b->m_toHost.Send(b->SimSeconds(), static_cast<uint8_t>(value), b->FirmwareBaud());
    if (b->m_serial)
        b->m_toSerial.Send(b->SimSeconds(), static_cast<uint8_t>(value), b->FirmwareBaud());
}

void Board::OnXoff(avr_irq_t*, uint32_t, void* param)
{
    static_cast<Board*>(param)->m_inputFull = true;
}

void Board::OnXon(avr_irq_t*, uint32_t, void* param)
{
    auto* b = static_cast<Board*>(param);
    b->m_inputFull = false;
    b->FeedInput();
}

void Board::OnTxPin(avr_irq_t*, uint32_t value, void* param)
{
    auto* b = static_cast<Board*>(param);
    b->m_toHost.Edge(b->SimSeconds(), value != 0);
    if (b->m_serial)
        b->m_toSerial.Edge(b->SimSeconds(), value != 0);
}

void Board::FeedInput()
{
    while (!m_input.empty() && !m_inputFull && m_uartIn)
    {
        const uint8_t byte = static_cast<uint8_t>(m_input.front());
        m_input.erase(0, 1);
        avr_raise_irq(m_uartIn, byte);
    }
}

void Board::FromHost(const std::string& bytes)
{
    if (!m_hasUart)
        return;
    const double now = SimSeconds();
    for (char ch : bytes)
        m_fromHost.Send(now, static_cast<uint8_t>(ch), kBridgeBaud);
}

void Board::AttachSerial(SerialAdapter* serial)
{
    if (serial == m_serial)
        return;
    m_serial = serial;
    m_toSerial.Clear();
    m_fromSerial.Clear();
}

void Board::FromSerial(const std::string& bytes)
{
    if (!m_hasUart || !m_serial)
        return;
    const double now = SimSeconds();
    for (char ch : bytes)
        m_fromSerial.Send(now, static_cast<uint8_t>(ch), m_serial->Baud());
}

void Board::PowerUp(Target& target, const Setting& setting)
{
    m_powered = true;
    m_runs = false;
    m_ownsLine = false;
    m_toHost.Clear();
    m_fromHost.Clear();
    m_toSerial.Clear();
    m_fromSerial.Clear();
    m_input.clear();
    if (Blank(target.flash) || !MakeCore())
        return; // nothing to run; the canned target stands in
    if (!m_lock && !setting.stateFile.empty())
    {
        long holder = 0;
        m_lock = StateLock::Take(setting.stateFile, holder);
        if (!m_lock)
        {
            WarnOnce("state file " + setting.stateFile + " is run by process " + std::to_string(holder) +
                     "; the chip here keeps its memories but runs nothing");
            return;
        }
    }
    m_ownsLine = true;
    m_hz = CoreClockHz(*m_part, target.fuses, setting.oscillator);
    if (m_hz <= 0)
        return; // the oscillator its fuses want is not on the board
    std::memcpy(m_avr->flash, target.flash.data(), target.flash.size());
    m_avr->codeend = m_avr->flashend;
    m_avr->frequency = static_cast<uint32_t>(m_hz);
    m_avr->reset_pc = ResetAddress(*m_part, target.fuses);
    m_startUp = StartUpSeconds(*m_part, target.fuses);
    m_waited = 0;
    avr_reset(m_avr);
    m_avr->pc = m_avr->reset_pc;
    // MCUSR (at the same place on every part here): PORF or EXTRF.
    constexpr uint16_t kMcusr = 0x54;
    m_avr->data[kMcusr] = m_externalReset ? 0x02 : 0x01;
    m_externalReset = false;
    avr_eeprom_desc_t ee{};
    ee.ee = target.eeprom.data();
    ee.offset = 0;
    ee.size = static_cast<uint32_t>(target.eeprom.size());
    avr_ioctl(m_avr, AVR_IOCTL_EEPROM_SET, &ee);
    m_startCycle = m_avr->cycle;
    m_startReal = std::chrono::steady_clock::now();
    m_runs = true;
}

bool Board::SyncBack(Target& target)
{
    bool changed = false;
    if (std::memcmp(m_avr->flash, target.flash.data(), target.flash.size()) != 0)
    {
        std::memcpy(target.flash.data(), m_avr->flash, target.flash.size());
        changed = true;
    }
    m_eeprom.resize(target.eeprom.size());
    avr_eeprom_desc_t ee{};
    ee.ee = m_eeprom.data();
    ee.offset = 0;
    ee.size = static_cast<uint32_t>(m_eeprom.size());
    // simavr's ioctl answers -1 even where the EEPROM module took it.
    avr_ioctl(m_avr, AVR_IOCTL_EEPROM_GET, &ee);
    if (m_eeprom != target.eeprom)
    {
        target.eeprom = m_eeprom;
        changed = true;
    }
    return changed;
}

bool Board::Step(Target& target, UartBridge& bridge, const Setting& setting, double extraSeconds)
{
    if (target.ResetHeld())
    {
        // The programmer holds RESET: the core stops where it is; releasing
        // it starts the chip again from its reset address.
        m_powered = false;
        m_externalReset = true;
        m_runs = false;
        return false;
    }
    if (!m_powered)
        PowerUp(target, setting);
    if (!Running())
        return false;

    const auto now = std::chrono::steady_clock::now();
    double real = std::chrono::duration<double>(now - m_startReal).count();
    const double sim = SimSeconds();
    if (extraSeconds > 0)
    {
        // Real-time pacing goes on from the new point.
        real = sim + extraSeconds;
        m_startReal = now - std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                std::chrono::duration<double>(real));
    }
    else if (real - sim > kMaxCatchUpSeconds)
    {
        m_startReal = now - std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                std::chrono::duration<double>(sim + kMaxCatchUpSeconds));
        real = sim + kMaxCatchUpSeconds;
    }
    // Nothing runs during the start-up delay.
    if (m_waited < m_startUp)
        m_waited = std::min(real, m_startUp);
    const auto until = m_startCycle + static_cast<avr_cycle_count_t>(std::max(0.0, real - m_startUp) * m_hz);
    // In slices of about a byte's time at the bridge's baud, so what the
    // host sent reaches the firmware when its frame has passed the line.
    const auto slice = static_cast<avr_cycle_count_t>(std::max(1.0, m_hz * 10 / kBridgeBaud));
    while (m_avr->cycle < until && (m_avr->state == cpu_Running || m_avr->state == cpu_Sleeping))
    {
        const avr_cycle_count_t end = std::min<avr_cycle_count_t>(until, m_avr->cycle + slice);
        while (m_avr->cycle < end && (m_avr->state == cpu_Running || m_avr->state == cpu_Sleeping))
            avr_run(m_avr);
        if (m_fromHost.FreeAt() > 0 || m_fromSerial.FreeAt() > 0)
        {
            m_input += m_fromHost.Receive(SimSeconds(), FirmwareBaud());
            m_input += m_fromSerial.Receive(SimSeconds(), FirmwareBaud());
            FeedInput();
        }
    }
    const double at = SimSeconds();
    const std::string out = m_toHost.Receive(at, kBridgeBaud);
    if (bridge.Running())
        bridge.FromTarget(out);
    if (m_serial)
    {
        const std::string heard = m_toSerial.Receive(at, m_serial->Baud());
        if (!heard.empty())
            m_serial->FromTarget(heard);
    }
    return SyncBack(target);
}

}
