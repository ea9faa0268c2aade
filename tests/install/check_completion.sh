#!/bin/bash
# check_completion.sh COMPLETION_FILE CLI_PROGRAM [AVRDUDE_COMPLETION_FILE]
# What bash offers after each partial vornix-avr-cli (and vornix-avrdude)
# command line.
set -uo pipefail
completion=$1 cli=$2 avrdude_completion=${3:-}

fail() { echo "FAIL: $*" >&2; exit 1; }
framework=/usr/share/bash-completion/bash_completion
[ -f "$framework" ] || fail "$framework missing (package bash-completion)"
export HOME=$(mktemp -d)
trap 'rm -rf "$HOME"' EXIT
PATH="$(dirname "$cli"):$PATH"
# shellcheck disable=SC1090
source "$framework"
source "$completion"

# complete LINE: the words bash offers for the last word of LINE.
complete_line() {
    local line=$1
    read -ra COMP_WORDS <<<"$line"
    [[ $line == *" " ]] && COMP_WORDS+=("")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMP_LINE=$line COMP_POINT=${#line}
    COMPREPLY=()
    local function=_vornix_avr_cli
    [ "${COMP_WORDS[0]}" = vornix-avrdude ] && function=_vornix_avrdude
    $function "${COMP_WORDS[0]}" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD-1]}"
    printf '%s\n' "${COMPREPLY[@]}" | sort
}

# expect LINE WORD...: each WORD is among the offers for LINE.
expect() {
    local line=$1; shift
    local offered; offered=$(complete_line "$line")
    for word in "$@"; do
        grep -qxF -- "$word" <<<"$offered" || fail "\"$line\" does not offer $word (offers: $(echo $offered))"
    done
}
# expect_not LINE WORD...: no WORD is offered.
expect_not() {
    local line=$1; shift
    local offered; offered=$(complete_line "$line")
    for word in "$@"; do
        ! grep -qxF -- "$word" <<<"$offered" || fail "\"$line\" offers $word"
    done
}

expect "vornix-avr-cli " chips programmers read write verify backup restore avrdude-args fuses erase convert uart mpu6050 \
    produce
expect "vornix-avr-cli --" --chip --isp-clock --port --project --data --force --force-fuses --quiet --no-verify --no-erase \
    --json --help --version
expect "vornix-avr-cli --chip ATmega32" ATmega328P ATmega32U4
expect "vornix-avr-cli --chip m32" m328p
expect "vornix-avr-cli --chip=ATtiny8" ATtiny85
expect "vornix-avr-cli --isp-clock 1" 1.5MHz 1kHz
expect "vornix-avr-cli --chip m328p read " flash eeprom fuses
expect "vornix-avr-cli write fuses --" --low --high --ext --lock
expect_not "vornix-avr-cli fuses --" --lock
expect "vornix-avr-cli fuses --" --from
expect "vornix-avr-cli write " flash eeprom fuses all
expect "vornix-avr-cli verify " flash eeprom
expect_not "vornix-avr-cli verify " fuses all
expect "vornix-avr-cli write flash x.elf --" --fuses-from-file
expect "vornix-avr-cli programmers --" --probe
expect "vornix-avr-cli uart --" --send --listen
expect "vornix-avr-cli mpu6050 --" --count
expect "vornix-avr-cli convert --" --flash --eeprom
expect "vornix-avr-cli produce --" --flash --eeprom --boards --serial-start --serial-step --serial-address \
    --serial-memory --serial-format --log
expect "vornix-avr-cli produce --serial-memory " eeprom flash
expect_not "vornix-avr-cli erase --" --boards --log
# Each command has a help of its own, also before its first word.
for command in chips programmers read write verify backup restore avrdude-args fuses erase convert uart mpu6050 produce; do
    expect "vornix-avr-cli $command --" --help
done
expect "vornix-avr-cli read flash --" --help
expect_not "vornix-avr-cli read --" flash
chips=$(complete_line "vornix-avr-cli --chip " | grep -c .)
# 100 names and the 98 part ids avrdude has for them.
[ "$chips" -ge 198 ] || fail "--chip offers $chips names and part ids"
if [ -n "$avrdude_completion" ]; then
    # shellcheck disable=SC1090
    source "$avrdude_completion"
    expect "vornix-avrdude -" -p -c -P -b -B -U -e -D -V -n -F -q -v -C --force-fuses --help --version
    # The options of the completion are those of --help.
    help=$("$(dirname "$cli")/vornix-avrdude" --help | grep -oE '^  (-[-a-zA-Z?]+)' | tr -d ' ' | grep -v -- '-?' | sort)
    offered=$(complete_line "vornix-avrdude -" | sort)
    [ "$help" = "$offered" ] || fail "vornix-avrdude completion and --help differ: $(diff <(echo "$help") <(echo "$offered"))"
    expect "vornix-avrdude -c " usbasp
    expect "vornix-avrdude -p m32" m328p m32u4
    expect "vornix-avrdude -U e" eeprom: efuse:
    expect "vornix-avrdude -U flash:" flash:r: flash:w: flash:v:
fi
echo "completion OK"
