#!/bin/bash
# check_first_run.sh SOURCE_DIR BUILD_DIR CLI_PROGRAM
# What scripts/run does on a newcomer's first start without a USBasp: the
# virtual one stands in and the program is set to its chip, so the first task
# finds the chip it expects; a later start leaves the user's choice alone.
set -uo pipefail
source_dir=$1 build=$2 cli=$3

fail() { echo "FAIL: $*" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_STATE_HOME="$work/home/.local/state"
mkdir -p "$HOME"
unset USBASP_SIM_CHIP USBASP_SIM_STATE USBASP_SIM_FAULT LD_PRELOAD
export VORNIX_BUILD_DIR="$build"
# shellcheck disable=SC1091
source "$source_dir/scripts/lib/common.sh" || fail "scripts/lib/common.sh"
set +e
if vornix_real_usbasp_present; then
    echo "a real USBasp is attached; the first start with the virtual one is not checked"
    exit 0
fi

VORNIX_VIRTUAL_CHIP=""
vornix_use_virtual_usbasp_if_needed >"$work/said" || fail "the virtual USBasp is not used: $(cat "$work/said")"
[ "$VORNIX_VIRTUAL_CHIP" = ATmega328P ] || fail "virtual chip: ${VORNIX_VIRTUAL_CHIP:-none}"
said=$(vornix_select_chip_on_first_start "$VORNIX_VIRTUAL_CHIP")
[ "$said" = "First start: the Chip menu is set to the virtual chip, ATmega328P." ] || fail "it said: $said"

# The console takes the program's chip: the first task finds that chip.
out=$("$cli" read fuses 2>&1) || fail "read fuses on the first start: $out"
grep -q "^Found: ATmega328P$" <<<"$out" || fail "read fuses found: $out"

# A later start keeps the chip the user chose, also with another virtual chip.
printf '[State]\nSelectedChip=5\n' >"$HOME/.Vornix AVR"
said=$(USBASP_SIM_CHIP=ATtiny85 vornix_select_chip_on_first_start ATtiny85)
[ -z "$said" ] || fail "a later start said: $said"
grep -qx 'SelectedChip=5' "$HOME/.Vornix AVR" || fail "a later start changed the chip: $(cat "$HOME/.Vornix AVR")"

# A virtual chip the database lacks changes nothing and says what to do.
rm "$HOME/.Vornix AVR"
said=$(vornix_select_chip_on_first_start ATnone 2>&1)
grep -q "Chip menu" <<<"$said" && [ ! -e "$HOME/.Vornix AVR" ] || fail "an unknown chip: $said"
echo "first run OK"
