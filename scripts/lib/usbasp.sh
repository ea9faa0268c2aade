# Sourced by scripts/lib/common.sh: puts the virtual USBasp in front of libusb
# when no real programmer is attached. Needs BUILD_DIR.

# True when a USBasp (16c0:05dc) is on the USB bus.
vornix_real_usbasp_present() {
    if command -v lsusb >/dev/null 2>&1; then
        lsusb -d 16c0:05dc >/dev/null 2>&1
        return
    fi
    local dev vendor product
    for dev in /sys/bus/usb/devices/*; do
        [ -r "$dev/idVendor" ] && [ -r "$dev/idProduct" ] || continue
        vendor="$(cat "$dev/idVendor" 2>/dev/null)"
        product="$(cat "$dev/idProduct" 2>/dev/null)"
        if [ "$vendor" = "16c0" ] && [ "$product" = "05dc" ]; then
            return 0
        fi
    done
    return 1
}

vornix_use_virtual_usbasp_if_needed() {
    if vornix_real_usbasp_present; then
        echo "USBasp found on the USB bus: using the real programmer."
        return 0
    fi
    local lib="$BUILD_DIR/sim/libusbasp-sim.so"
    if [ ! -f "$lib" ]; then
        echo "No USBasp attached and no virtual USBasp built ($lib)." >&2
        return 1
    fi
    case ":${LD_PRELOAD:-}:" in
        *":$lib:"*) ;;
        *) export LD_PRELOAD="$lib${LD_PRELOAD:+:$LD_PRELOAD}" ;;
    esac
    export USBASP_SIM_STATE="${USBASP_SIM_STATE:-${XDG_STATE_HOME:-$HOME/.local/state}/vornix-avr/usbasp-sim.state}"
    VORNIX_VIRTUAL_CHIP="${USBASP_SIM_CHIP:-ATmega328P}"
    VORNIX_VIRTUAL_CHIP="${VORNIX_VIRTUAL_CHIP%%,*}"
    echo "No USBasp attached: using the virtual USBasp (chip ${USBASP_SIM_CHIP:-ATmega328P}," \
         "memories kept in $USBASP_SIM_STATE)."
}

# On the program's first start (no settings yet) selects the chip NAME (any
# case) of the chip database, as the Chip menu would, so that the first task
# finds the chip it expects; says so. Leaves existing settings alone.
vornix_select_chip_on_first_start() {
    local name=$1 chips=${2:-$ROOT/data/Data/chips.xml}
    local settings="$HOME/.Vornix AVR"
    [ -e "$settings" ] && return 0
    local found index chip
    found=$(awk -v want="$(tr '[:upper:]' '[:lower:]' <<<"$name")" '
        /<CHIP>/ { n++ }
        match($0, /<NAME>[^<]*<\/NAME>/) {
            chip = substr($0, RSTART + 6, RLENGTH - 13)
            if (tolower(chip) == want) { print n - 1, chip; exit }
        }' "$chips")
    read -r index chip <<<"$found"
    if [ -z "$index" ]; then
        echo "The virtual chip $name is not in the chip database; choose the chip in the Chip menu." >&2
        return 0
    fi
    printf '[State]\nSelectedChip=%s\n' "$index" >"$settings"
    echo "First start: the Chip menu is set to the virtual chip, $chip."
}
