#include "chips/PartIds.h"

namespace
{
struct PartId
{
    const char* chip;
    const char* id;
};

// The short part ids avrdude users type (its -p option), for the chips of
// our database. AT90PWM81 and AT90PWM161 have none.
constexpr PartId kPartIds[] = {
    {"ATmega8", "m8"},
    {"ATmega8A", "m8a"},
    {"ATmega16", "m16"},
    {"ATmega16A", "m16a"},
    {"ATmega32", "m32"},
    {"ATmega32A", "m32a"},
    {"ATmega64", "m64"},
    {"ATmega64A", "m64a"},
    {"ATmega128", "m128"},
    {"ATmega128A", "m128a"},
    {"ATmega8515", "m8515"},
    {"ATmega8535", "m8535"},
    {"ATmega162", "m162"},
    {"ATmega48", "m48"},
    {"ATmega48A", "m48a"},
    {"ATmega48P", "m48p"},
    {"ATmega48PA", "m48pa"},
    {"ATmega88", "m88"},
    {"ATmega88A", "m88a"},
    {"ATmega88P", "m88p"},
    {"ATmega88PA", "m88pa"},
    {"ATmega168", "m168"},
    {"ATmega168A", "m168a"},
    {"ATmega168P", "m168p"},
    {"ATmega168PA", "m168pa"},
    {"ATmega328", "m328"},
    {"ATmega328P", "m328p"},
    {"ATmega164A", "m164a"},
    {"ATmega164P", "m164p"},
    {"ATmega164PA", "m164pa"},
    {"ATmega324A", "m324a"},
    {"ATmega324P", "m324p"},
    {"ATmega324PA", "m324pa"},
    {"ATmega644", "m644"},
    {"ATmega644A", "m644a"},
    {"ATmega644P", "m644p"},
    {"ATmega644PA", "m644pa"},
    {"ATmega1284", "m1284"},
    {"ATmega1284P", "m1284p"},
    {"ATmega640", "m640"},
    {"ATmega1280", "m1280"},
    {"ATmega1281", "m1281"},
    {"ATmega2560", "m2560"},
    {"ATmega2561", "m2561"},
    {"ATmega165A", "m165a"},
    {"ATmega165PA", "m165pa"},
    {"ATmega169A", "m169a"},
    {"ATmega169PA", "m169pa"},
    {"ATmega329P", "m329p"},
    {"ATmega329PA", "m329pa"},
    {"ATmega649", "m649"},
    {"ATmega8U2", "m8u2"},
    {"ATmega16U2", "m16u2"},
    {"ATmega32U2", "m32u2"},
    {"ATmega16U4", "m16u4"},
    {"ATmega32U4", "m32u4"},
    {"ATmega32M1", "m32m1"},
    {"ATmega64M1", "m64m1"},
    {"ATmega128RFA1", "m128rfa1"},
    {"ATtiny13", "t13"},
    {"ATtiny13A", "t13a"},
    {"ATtiny2313", "t2313"},
    {"ATtiny2313A", "t2313a"},
    {"ATtiny4313", "t4313"},
    {"ATtiny24", "t24"},
    {"ATtiny24A", "t24a"},
    {"ATtiny44", "t44"},
    {"ATtiny44A", "t44a"},
    {"ATtiny84", "t84"},
    {"ATtiny84A", "t84a"},
    {"ATtiny25", "t25"},
    {"ATtiny45", "t45"},
    {"ATtiny85", "t85"},
    {"ATtiny26", "t26"},
    {"ATtiny261", "t261"},
    {"ATtiny261A", "t261a"},
    {"ATtiny461", "t461"},
    {"ATtiny461A", "t461a"},
    {"ATtiny861", "t861"},
    {"ATtiny861A", "t861a"},
    {"ATtiny48", "t48"},
    {"ATtiny88", "t88"},
    {"ATtiny87", "t87"},
    {"ATtiny167", "t167"},
    {"ATtiny1634", "t1634"},
    {"ATtiny441", "t441"},
    {"ATtiny841", "t841"},
    {"AT90CAN32", "c32"},
    {"AT90CAN64", "c64"},
    {"AT90CAN128", "c128"},
    {"AT90USB82", "usb82"},
    {"AT90USB162", "usb162"},
    {"AT90USB646", "usb646"},
    {"AT90USB1286", "usb1286"},
    {"AT90PWM2B", "pwm2b"},
    {"AT90PWM3B", "pwm3b"},
    {"AT90PWM216", "pwm216"},
    {"AT90PWM316", "pwm316"},
};
}

wxString PartIdOfChip(const wxString& chipName)
{
    for (const PartId& p : kPartIds)
        if (chipName.IsSameAs(p.chip, false))
            return p.id;
    return wxString();
}

wxString ChipOfPartId(const wxString& id)
{
    for (const PartId& p : kPartIds)
        if (id.IsSameAs(p.id, false))
            return p.chip;
    return wxString();
}
