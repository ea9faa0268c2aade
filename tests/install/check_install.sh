#!/bin/bash
# check_install.sh BUILD_DIR DATA_DIR HAVE_PROGRAM HAVE_CLI
set -euo pipefail
build=$1 data=$2 have_program=$3 have_cli=$4

fail() { echo "FAIL: $*" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix="$work/prefix with space"
unset DESTDIR
cmake --install "$build" --prefix "$prefix" >"$work/install.log" || { cat "$work/install.log"; fail "cmake --install"; }

share="$prefix/share/vornix-avr"

# The data folder is the source data, byte for byte, without the build's own files.
diff -r -x '*.po' -x '*.pot' -x CMakeLists.txt -x donons.txt "$data" "$share" \
    || fail "installed data differ from $data"
leftovers=$(find "$share" -name '*.po' -o -name CMakeLists.txt)
[ -z "$leftovers" ] || fail "build files installed: $leftovers"
for po in "$data"/lang/*/*.po; do
    [ -e "$po" ] || continue
    lang=$(basename "$(dirname "$po")")
    [ -s "$share/lang/$lang/duzavid.mo" ] || fail "catalog $lang/duzavid.mo not installed"
done

if [ "$have_program" = 1 ]; then
    [ -x "$prefix/libexec/vornix-avr/vornix-avr" ] || fail "program not installed"
fi
if [ "$have_cli" = 1 ]; then
    [ -x "$prefix/bin/vornix-avr-cli" ] || fail "console front end not installed"
fi

# The launcher must start the program in the data folder, also when called
# through a link from elsewhere, and pass the arguments on.
launcher="$prefix/bin/vornix-avr"
[ -x "$launcher" ] || fail "launcher missing"
mkdir -p "$prefix/libexec/vornix-avr"
printf '#!/bin/sh\npwd -P\necho "$@"\n' >"$prefix/libexec/vornix-avr/vornix-avr"
chmod +x "$prefix/libexec/vornix-avr/vornix-avr"
ln -s "$launcher" "$work/linked"
out=$(cd / && "$work/linked" "a b" c)
[ "$out" = "$(cd "$share" && pwd -P)"$'\n'"a b c" ] || fail "launcher ran: $out"
# A file named relative to the caller's folder reaches the program by its full path.
mkdir -p "$work/caller"
touch "$work/caller/fw.hex"
out=$(cd "$work/caller" && "$launcher" fw.hex /abs.hex --opt)
[ "$out" = "$(cd "$share" && pwd -P)"$'\n'"$work/caller/fw.hex /abs.hex --opt" ] || fail "launcher passed: $out"

desktop="$prefix/share/applications/vornix-avr.desktop"
[ -f "$desktop" ] || fail "desktop entry missing"
grep -qxF "Exec=\"$launcher\" %f" "$desktop" || fail "desktop entry does not start $launcher with a file"
grep -qx 'MimeType=text/x-ihex;' "$desktop" || fail "desktop entry does not declare the HEX type"
mime="$prefix/share/mime/packages/vornix-avr.xml"
grep -q 'type="text/x-ihex"' "$mime" || fail "HEX type not installed"
if command -v xmllint >/dev/null; then xmllint --noout "$mime" || fail "HEX type is not well-formed"; fi
grep -qx 'Icon=vornix-avr' "$desktop" || fail "desktop entry names another icon"
for size in 16 32 48 64 128 256; do
    [ -s "$prefix/share/icons/hicolor/${size}x${size}/apps/vornix-avr.png" ] || fail "icon ${size}x${size} missing"
done
# The udev rule that gives a normal user the USBasp.
rule="$prefix/lib/udev/rules.d/60-vornix-avr-usbasp.rules"
[ -f "$rule" ] || fail "udev rule missing"
grep -q 'ATTR{idVendor}=="16c0", ATTR{idProduct}=="05dc"' "$rule" || fail "udev rule does not name the USBasp"
grep -q 'TAG+="uaccess"' "$rule" || fail "udev rule gives no access to the user at the seat"

if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$desktop" || fail "desktop-file-validate"
else
    echo "desktop-file-validate not installed; desktop entry not validated"
fi
echo "install layout OK"
