#!/bin/bash
# check_install.sh BUILD_DIR DATA_DIR HAVE_PROGRAM HAVE_CLI SIM_LIBRARY
set -euo pipefail
build=$1 data=$2 have_program=$3 have_cli=$4 sim=$5

fail() { echo "FAIL: $*" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix="$work/prefix with space"
unset DESTDIR
cmake --install "$build" --prefix "$prefix" >"$work/install.log" || { cat "$work/install.log"; fail "cmake --install"; }

share="$prefix/share/vornix-avr"

# The data folder holds the data files git tracks in data/ and the compiled
# catalogs, byte for byte, and nothing else: not the build's own files nor
# what a run from the source tree left there (a production log).
if git -C "$data" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    expected=$( (git -C "$data" ls-files . | grep -v -e '\.pot\?$' -e 'CMakeLists\.txt$' -e '\.gitignore$'
                 git -C "$data" ls-files 'lang/*/duzavid.po' | sed 's/\.po$/.mo/') | LC_ALL=C sort)
else
    echo "data/ is not in a git clone; the installed files are compared with all of data/"
    expected=$(cd "$data" && find . -type f ! -name '*.po' ! -name '*.pot' ! -name CMakeLists.txt \
                   ! -name .gitignore | sed 's|^\./||' | LC_ALL=C sort)
fi
installed=$(cd "$share" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)
[ "$installed" = "$expected" ] \
    || fail "installed data are not the listed files: $(diff <(echo "$expected") <(echo "$installed") | grep '^[<>]')"
while read -r file; do
    cmp -s "$data/$file" "$share/$file" || fail "installed $file differs from data/$file"
done <<<"$expected"
if [ "$have_program" = 1 ]; then
    [ -x "$prefix/libexec/vornix-avr/vornix-avr" ] || fail "program not installed"
fi
if [ "$have_cli" = 1 ]; then
    [ -x "$prefix/bin/vornix-avr-cli" ] || fail "console front end not installed"
    [ -x "$prefix/bin/vornix-avrdude" ] || fail "vornix-avrdude not installed"
fi

# The installed programs read the data installed with them. A folder with a
# Data/ of its own, whose fuse layout renames RSTDISBL, is not read by a
# program started in it; only --data takes it, and the first line says so.
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_CACHE_HOME="$work/home/.cache"
mkdir -p "$HOME"
rogue="$work/rogue"
mkdir -p "$rogue"
cp -r "$share/." "$rogue"
sed -i 's/name="RSTDISBL"/name="RSTDISBX"/' "$rogue/Data/fuselayout.xml"
grep -q RSTDISBX "$rogue/Data/fuselayout.xml" || fail "the fixture renames no RSTDISBL"
if [ "$have_cli" = 1 ]; then
    cli="$prefix/bin/vornix-avr-cli"
    on_sim() { env LD_PRELOAD="$sim" USBASP_SIM_CHIP=ATmega328P USBASP_SIM_STATE="$work/chip.state" "$@"; }
    status=0
    (cd "$rogue" && on_sim "$cli" --chip m328p write fuses --high 59) >"$work/out" 2>"$work/err" || status=$?
    [ "$status" = 2 ] || fail "write fuses --high 59 in a folder with its own Data/ gave $status: $(cat "$work/out" "$work/err")"
    grep -q "RSTDISBL" "$work/err" || fail "the refusal does not name RSTDISBL: $(cat "$work/err")"
    out=$(cd "$rogue" && on_sim "$cli" --chip m328p --quiet read fuses 2>"$work/err") || fail "read fuses: $(cat "$work/err")"
    grep -qx "high        D9" <<<"$out" || fail "the high fuse changed: $out"
    [ ! -s "$work/err" ] || fail "the installed data were read with a note: $(cat "$work/err")"
    # vornix-avrdude too: the guard of the installed data, and its first line is the chip's.
    status=0
    (cd "$rogue" && on_sim "$prefix/bin/vornix-avrdude" -c usbasp -p m328p -U hfuse:w:0x59:m) >"$work/out" 2>"$work/err" \
        || status=$?
    [ "$status" = 1 ] && grep -q "RSTDISBL" "$work/err" \
        || fail "vornix-avrdude -U hfuse:w:0x59:m in a folder with its own Data/ gave $status: $(cat "$work/err")"
    [ "$(head -n 1 "$work/err")" = "vornix-avrdude: device signature = 0x1e950f (ATmega328P)" ] \
        || fail "vornix-avrdude did not begin with the chip: $(cat "$work/err")"

    out=$(cd / && "$cli" --data "$rogue" --quiet fuses --chip m328p --low 62 --high 59 2>"$work/err") || true
    [ "$(head -n 1 "$work/err")" = "vornix-avr-cli: using the data folder $rogue (--data)" ] \
        || fail "--data did not say so first: $(cat "$work/err")"
    grep -q RSTDISBX <<<"$out" || fail "--data did not read the named folder: $out"
    status=0
    (cd "$work" && "$cli" --data rogue/Data chips) >/dev/null 2>"$work/err" || status=$?
    [ "$status" = 2 ] && [ "$(cat "$work/err")" = "vornix-avr-cli: the data folder rogue/Data has no Data/chips.xml" ] \
        || fail "a named folder without data gave $status: $(cat "$work/err")"
fi
if [ "$have_program" = 1 ] && [ -n "${DISPLAY:-}" ]; then
    program="$prefix/libexec/vornix-avr/vornix-avr"
    status=0
    (cd "$rogue" && "$program" --data "$work/nowhere") >/dev/null 2>"$work/err" || status=$?
    [ "$status" = 1 ] && grep -qF "vornix-avr: the data folder $work/nowhere has no Data/chips.xml" "$work/err" \
        || fail "the program took a named folder without data ($status): $(cat "$work/err")"
    # Started with a folder named, it says so first, before its splash; it
    # is stopped a few seconds later.
    (cd / && timeout 5 "$program" --data "$rogue") >/dev/null 2>"$work/err" || true
    [ "$(head -n 1 "$work/err")" = "vornix-avr: using the data folder $rogue (--data)" ] \
        || fail "the program did not say which data it reads: $(cat "$work/err")"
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
mkdir -p "$work/caller/mydata"
out=$(cd "$work/caller" && "$launcher" fw.hex /abs.hex --opt --data mydata --data=mydata --data=/d)
[ "$out" = "$(cd "$share" && pwd -P)"$'\n'"$work/caller/fw.hex /abs.hex --opt --data $work/caller/mydata --data=$work/caller/mydata --data=/d" ] \
    || fail "launcher passed: $out"

desktop="$prefix/share/applications/vornix-avr.desktop"
[ -f "$desktop" ] || fail "desktop entry missing"
grep -qxF "Exec=\"$launcher\" %f" "$desktop" || fail "desktop entry does not start $launcher with a file"
types="text/x-ihex text/x-srecord application/x-elf-firmware"
grep -qx "MimeType=$(printf '%s;' $types)" "$desktop" || fail "desktop entry does not declare the types $types"
mime="$prefix/share/mime/packages/vornix-avr.xml"
if command -v xmllint >/dev/null; then xmllint --noout "$mime" || fail "file types are not well-formed"; fi
# The system's type database with ours added gives each kind of file the
# program opens one of the types the desktop entry declares; an executable
# not named .elf stays an executable.
system_mime=/usr/share/mime/packages/freedesktop.org.xml
[ -f "$system_mime" ] || fail "$system_mime missing (package shared-mime-info)"
command -v update-mime-database >/dev/null || fail "update-mime-database missing (package shared-mime-info)"
command -v gio >/dev/null || fail "gio missing (package libglib2.0-bin)"
xdg="$work/xdg"
mkdir -p "$xdg/mime/packages" "$work/files"
cp "$system_mime" "$mime" "$xdg/mime/packages/"
update-mime-database "$xdg/mime" || fail "update-mime-database refused the file types"
elf_header='\177ELF\001\001\001\000\000\000\000\000\000\000\000\000\002\000\123\000'
printf "$elf_header" >"$work/files/blink.elf"
printf "$elf_header" >"$work/files/program"
printf ':00000001FF\n' >"$work/files/blink.hex"
cp "$work/files/blink.hex" "$work/files/data.eep"
printf 'S9030000FC\n' >"$work/files/blink.srec"
cp "$work/files/blink.srec" "$work/files/blink.s19"
while read -r file type; do
    got=$(XDG_DATA_HOME="$xdg" XDG_DATA_DIRS="$xdg" gio info -a standard::content-type "$work/files/$file" 2>/dev/null |
          sed -n 's/^ *standard::content-type: //p')
    [ "$got" = "$type" ] || fail "$file is taken as ${got:-nothing}, not $type"
done <<'EOF_TYPES'
blink.hex text/x-ihex
data.eep text/x-ihex
blink.srec text/x-srecord
blink.s19 text/x-srecord
blink.elf application/x-elf-firmware
program application/x-executable
EOF_TYPES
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
