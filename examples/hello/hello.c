/* A first firmware for the virtual board (or a real one): says hello with
 * the clock it was built for, counts its starts in EEPROM and echoes what it
 * receives, at 9600 baud, 8N1. Parts without a UART send through a software
 * UART on their MISO pin and do not echo.
 *
 * Build: avr-gcc -mmcu=atmega328p -DF_CPU=16000000UL -Os -o hello.elf hello.c
 *        avr-objcopy -O ihex -j .text -j .data hello.elf hello.hex
 */
#include <avr/eeprom.h>
#include <avr/io.h>
#include <stdint.h>

#define BAUD 9600

#if defined(UDR0)
#include <util/setbaud.h>

static void uart_init(void)
{
    UBRR0H = UBRRH_VALUE;
    UBRR0L = UBRRL_VALUE;
#if USE_2X
    UCSR0A |= _BV(U2X0);
#else
    UCSR0A &= (uint8_t)~_BV(U2X0);
#endif
    UCSR0B = _BV(RXEN0) | _BV(TXEN0);
}

static void uart_put(char c)
{
    loop_until_bit_is_set(UCSR0A, UDRE0);
    UDR0 = (uint8_t)c;
}

static int uart_get(void)
{
    if (bit_is_clear(UCSR0A, RXC0))
        return -1;
    return UDR0;
}
#else
/* Software UART: one bit every F_CPU / BAUD cycles on the MISO pin. */
#if defined(__AVR_ATtiny84__)
#define TX_PORT PORTA
#define TX_DDR DDRA
#define TX_BIT PA5
#else
#define TX_PORT PORTB
#define TX_DDR DDRB
#define TX_BIT PB1
#endif
#define BIT_CYCLES (F_CPU / BAUD)

static void uart_init(void)
{
    TX_PORT |= _BV(TX_BIT);
    TX_DDR |= _BV(TX_BIT);
}

static void bit_wait(void)
{
    /* The loop around it takes about ten cycles of each bit. */
    __builtin_avr_delay_cycles(BIT_CYCLES - 10);
}

static void uart_put(char c)
{
    uint8_t byte = (uint8_t)c;
    TX_PORT &= (uint8_t)~_BV(TX_BIT);
    bit_wait();
    for (uint8_t i = 0; i < 8; ++i)
    {
        if (byte & 1)
            TX_PORT |= _BV(TX_BIT);
        else
            TX_PORT &= (uint8_t)~_BV(TX_BIT);
        byte >>= 1;
        bit_wait();
    }
    TX_PORT |= _BV(TX_BIT);
    bit_wait();
}

static int uart_get(void)
{
    return -1;
}
#endif

static void put_text(const char* text)
{
    while (*text)
        uart_put(*text++);
}

static void put_number(uint32_t n)
{
    char digits[11];
    uint8_t i = 0;
    do
    {
        digits[i++] = (char)('0' + n % 10);
        n /= 10;
    } while (n);
    while (i)
        uart_put(digits[--i]);
}

int main(void)
{
    uint16_t starts = eeprom_read_word((uint16_t*)0);
    if (starts == 0xFFFF)
        starts = 0;
    ++starts;
    eeprom_update_word((uint16_t*)0, starts);

    uart_init();
    put_text("Hello from the board at ");
    put_number(F_CPU);
    put_text(" Hz, start ");
    put_number(starts);
    put_text("\r\n");
    for (;;)
    {
        const int c = uart_get();
        if (c >= 0)
            uart_put((char)c);
    }
}
