#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "CoreClock.h"
#include "Extensions.h"
#include "Target.h"
#include "UartLine.h"
#include "usbasp_sim/Sim.h"

struct avr_t;
struct avr_irq_t;

namespace usbasp_sim
{

class StateLock;

// The virtual chip running what is in its flash: a simavr core, held while
// the programmer holds RESET low, started at power-up and on every release
// at the reset vector or the boot section, at the clock its fuses chose then.
// The core runs lazily, in simulated time that catches up with real time
// whenever the simulator is asked something, so a board nobody talks to
// costs nothing. Its UART is the board's side of the programmer's bridge.
class Board : public UartBridge::TargetSide
{
public:
    // The core is made at the first power-up with something in flash; a
    // part simavr lacks stays passive (said once).
    static std::unique_ptr<Board> Make(const Part& part);
    ~Board() override;

    struct Setting
    {
        Oscillator oscillator;
        std::string stateFile; // locked while the core runs on it
    };

    // Follows the reset line and runs the core up to now; the memories the
    // firmware changed are copied into the target. Returns true when they were.
    // extraSeconds: simulated time to run at once beyond real time.
    bool Step(Target& target, UartBridge& bridge, const Setting& setting, double extraSeconds = 0);
    // The target's memories changed from outside: the next step powers the
    // board up afresh with them.
    // external: through the RESET pin (the programmer letting go, an
    // auto-reset), else a power-on; the firmware sees which in MCUSR.
    void Reload(bool external = false)
    {
        m_powered = false;
        m_externalReset = external;
    }

    bool Running() const;
    double ClockHz() const { return Running() ? m_hz : 0; }

    void AttachSerial(SerialAdapter* serial);
    void FromSerial(const std::string& bytes);

    // From the programmer's bridge, at the bridge's baud.
    void FromHost(const std::string& bytes) override;
    // The firmware owns the line from its first power-up on, also while it
    // is held or has no clock: a board with a program never greets as the
    // stand-in target does.
    bool Talks() const override { return m_ownsLine; }

private:
    explicit Board(const Part& part);
    static avr_t* NewCore(const Part& part);
    bool MakeCore();
    void Listen(avr_irq_t* irq, void (*notify)(avr_irq_t*, uint32_t, void*));
    void PowerUp(Target& target, const Setting& setting);
    bool SyncBack(Target& target);
    double SimSeconds() const;
    double FirmwareBaud() const;
    void FeedInput();

    static void OnUartByte(avr_irq_t* irq, uint32_t value, void* param);
    static void OnXoff(avr_irq_t* irq, uint32_t value, void* param);
    static void OnXon(avr_irq_t* irq, uint32_t value, void* param);
    static void OnTxPin(avr_irq_t* irq, uint32_t value, void* param);

    const Part* m_part;
    avr_t* m_avr = nullptr;
    bool m_noCore = false;
    std::unique_ptr<StateLock> m_lock;
    bool m_powered = false;
    bool m_externalReset = false;
    bool m_ownsLine = false;
    bool m_runs = false;      // powered, clocked, something in flash, not crashed
    double m_hz = 0;
    double m_startUp = 0;     // seconds from release to the first instruction
    double m_waited = 0;      // of them, passed
    unsigned long long m_startCycle = 0;
    std::chrono::steady_clock::time_point m_startReal;
    UartLine m_toHost;        // the firmware's TX
    UartLine m_fromHost;      // the bridge's TX
    SerialAdapter* m_serial = nullptr;
    UartLine m_toSerial;      // the firmware's TX as the adapter hears it
    UartLine m_fromSerial;    // the adapter's TX
    std::vector<uint8_t> m_eeprom; // the core's, read back
    std::string m_input;      // bytes decoded at the firmware's baud, waiting for its FIFO
    bool m_inputFull = false;
    avr_irq_t* m_uartIn = nullptr;
    bool m_hasUart = false;
    std::vector<std::pair<avr_irq_t*, void (*)(avr_irq_t*, uint32_t, void*)>> m_listening;
};

}
