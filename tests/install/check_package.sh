#!/bin/bash
# check_package.sh BUILD_DIR VERSION SOURCE_DIR
# Builds the Debian packages (the program and its debug symbols) from the
# build tree, checks their fields and contents, the licence, that they are
# reproducible, runs lintian on them, unpacks the program into a scratch
# root and starts both programs from there.
set -euo pipefail
build=$1 version=$2 source=$3

fail() { echo "FAIL: $*" >&2; exit 1; }
need() { command -v "$1" >/dev/null || fail "$1 is not installed (package $2)"; }
need cpack cmake
need dpkg-deb dpkg
need dpkg-shlibdeps dpkg-dev
need lintian lintian
need man man-db
need appstreamcli appstream
need desktop-file-validate desktop-file-utils
need file file
need readelf binutils

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The programs read and write their settings in HOME.
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_CACHE_HOME="$work/home/.cache"
mkdir -p "$HOME"
# A given SOURCE_DATE_EPOCH is the time of every file in the packages.
epoch=1700000000
(cd "$work" && SOURCE_DATE_EPOCH=$epoch cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/out" \
     >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log"; fail "cpack"; }
debs=("$work"/out/*.deb)
[ ${#debs[@]} -eq 2 ] || fail "expected the program and its debug symbols, got: ${debs[*]}"
deb="$work/out/vornix-avr_${version}_$(dpkg --print-architecture).deb"
dbgsym="$work/out/vornix-avr-dbgsym_${version}_$(dpkg --print-architecture).deb"
[ -f "$deb" ] && [ -f "$dbgsym" ] || fail "expected $(basename "$deb") and $(basename "$dbgsym"), got: ${debs[*]}"

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = vornix-avr ] || fail "package name $(field Package)"
[ "$(field Version)" = "$version" ] || fail "package version $(field Version), build says $version"
depends=$(field Depends)
for lib in libusb-0.1-4 'libwxgtk3.2-1' libc6 libstdc++6; do
    grep -q "\b$lib\b" <<<"$depends" || fail "Depends lacks $lib: $depends"
done
# The test referees are not dependencies of the program.
for tool in avrdude srecord gcc-avr avr-libc binutils-avr libgtest; do
    ! grep -q "\b$tool\b" <<<"$depends$(field Recommends)$(field Suggests)" || fail "$tool among the dependencies"
done
# Help, Donate and the About box's links open through xdg-open; the Bengali
# font only draws one of the languages.
grep -qw xdg-utils <<<"$(field Recommends)" || fail "Recommends lacks xdg-utils: $(field Recommends)"
grep -qw fonts-lohit-beng-bengali <<<"$(field Suggests)" || fail "Suggests lacks the Bengali font: $(field Suggests)"
! grep -q fonts-lohit-beng-bengali <<<"$(field Depends)$(field Recommends)" || fail "the Bengali font is more than suggested"
[ "$(dpkg-deb -f "$dbgsym" Package)" = vornix-avr-dbgsym ] || fail "debug package named $(dpkg-deb -f "$dbgsym" Package)"
[ "$(dpkg-deb -f "$dbgsym" Depends)" = "vornix-avr (= $version)" ] \
    || fail "debug package depends on $(dpkg-deb -f "$dbgsym" Depends)"

for package in "$deb" "$dbgsym"; do
    times=$(dpkg-deb -c "$package" | awk '{ print $4 " " $5 }' | sort -u)
    [ "$times" = "$(date -u -d "@$epoch" '+%Y-%m-%d %H:%M')" ] \
        || fail "$(basename "$package") holds files of other times than SOURCE_DATE_EPOCH: $times"
done

root="$work/root"
dpkg-deb -x "$deb" "$root"
dpkg-deb -x "$dbgsym" "$work/dbgsym"
for file in usr/bin/vornix-avr usr/bin/vornix-avr-cli usr/bin/vornix-avrdude usr/libexec/vornix-avr/vornix-avr \
            usr/share/vornix-avr/Data/chips.xml usr/share/vornix-avr/Help/Help.htm \
            usr/share/vornix-avr/lang/bn/duzavid.mo \
            usr/share/applications/vornix-avr.desktop usr/share/mime/packages/vornix-avr.xml \
            usr/share/icons/hicolor/48x48/apps/vornix-avr.png \
            usr/lib/udev/rules.d/60-vornix-avr-usbasp.rules \
            usr/share/man/man1/vornix-avr.1.gz usr/share/man/man1/vornix-avr-cli.1.gz usr/share/man/man1/vornix-avrdude.1.gz \
            usr/share/bash-completion/completions/vornix-avr-cli usr/share/bash-completion/completions/vornix-avrdude \
            usr/share/metainfo/example.halvane.vornix_avr.metainfo.xml \
            usr/share/doc/vornix-avr/copyright usr/share/doc/vornix-avr/changelog.gz; do
    [ -e "$root/$file" ] || fail "/$file not in the package"
done
grep -qx 'Exec="/usr/bin/vornix-avr" %f' "$root/usr/share/applications/vornix-avr.desktop" \
    || fail "desktop entry does not start /usr/bin/vornix-avr"

# Each file type the program opens is declared by the desktop entry and the
# metadata and defined by the package (or the system).
for type in text/x-ihex text/x-srecord application/x-elf-firmware; do
    grep -q "^MimeType=.*$type;" "$root/usr/share/applications/vornix-avr.desktop" \
        || fail "desktop entry does not declare $type"
    grep -q "<mediatype>$type</mediatype>" "$root"/usr/share/metainfo/*.metainfo.xml \
        || fail "metadata do not name $type"
    grep -q "<mime-type type=\"$type\">" "$root/usr/share/mime/packages/vornix-avr.xml" \
        || fail "the package does not define $type"
done
for glob in '*.hex' '*.eep' '*.srec' '*.s19' '*.elf'; do
    grep -qF "<glob pattern=\"$glob\"/>" "$root/usr/share/mime/packages/vornix-avr.xml" || fail "no file type for $glob"
done

# The licence: GPL-3.0-or-later, in the sources, the copyright file (in
# Debian's machine-readable form, every part with its licence), the
# metadata and both programs' --version.
cmp -s "$source/COPYING" /usr/share/common-licenses/GPL-3 || fail "COPYING is not the GPL version 3"
copyright="$root/usr/share/doc/vornix-avr/copyright"
head -n 1 "$copyright" | grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' \
    || fail "the copyright file is not machine-readable"
awk '/^Files: \*$/ { files = 1; next } files && /^License:/ { print $2; exit }' "$copyright" | grep -qx 'GPL-3+' \
    || fail "the copyright file does not license Files: * under GPL-3+"
grep -q '/usr/share/common-licenses/GPL-3' "$copyright" || fail "the copyright file does not point at the GPL's text"
# Every licence a Files paragraph names has a paragraph of its own with its text.
named=$(awk '/^Files:/ { f = 1 } /^$/ { f = 0 } f && /^License:/ { print $2 }' "$copyright" | sort -u)
texts=$(awk 'start && /^License:/ { print $2 } { start = ($0 == "") }' "$copyright" | sort -u)
[ -n "$named" ] && [ -z "$(comm -23 <(echo "$named") <(echo "$texts"))" ] \
    || fail "the copyright file names licences without their text: $(comm -23 <(echo "$named") <(echo "$texts"))"
grep -q '<project_license>GPL-3.0-or-later</project_license>' "$root"/usr/share/metainfo/*.metainfo.xml \
    || fail "the metadata name no project licence"

# The programs are stripped, name no folder of the build machine, and their
# debugging information is in the debug package under their build ids.
for program in usr/bin/vornix-avr-cli usr/bin/vornix-avrdude usr/libexec/vornix-avr/vornix-avr; do
    sections=$(readelf -S --wide "$root/$program")
    ! grep -qE '\.debug_info|\.comment' <<<"$sections" || fail "/$program carries debugging information or .comment"
    for folder in "$source" "$build"; do
        ! grep -qaF "$folder" "$root/$program" || fail "/$program names the build machine's folder $folder"
    done
    id=$(readelf -n "$root/$program" | sed -n 's/^ *Build ID: //p')
    debug="$work/dbgsym/usr/lib/debug/.build-id/${id:0:2}/${id:2}.debug"
    [ -n "$id" ] && [ -f "$debug" ] || fail "no debugging information for /$program (build id ${id:-none})"
    readelf -S --wide "$debug" | grep -q '\.debug_info' || fail "$(basename "$debug") holds no debugging information"
    for folder in "$source" "$build"; do
        ! grep -qaF "$folder" "$debug" || fail "the debugging information of /$program names $folder"
    done
done

# The installed manual pages, metadata and desktop entry pass their checkers.
for page in "$root"/usr/share/man/man1/*.1.gz; do
    warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
    [ -z "$warnings" ] || fail "man --warnings $(basename "$page"): $warnings"
done
appstreamcli validate --no-net "$root"/usr/share/metainfo/*.metainfo.xml \
    || fail "appstreamcli validate"
grep -q "<release version=\"$version\"" "$root"/usr/share/metainfo/*.metainfo.xml \
    || fail "metadata names another version"
desktop-file-validate "$root/usr/share/applications/vornix-avr.desktop" || fail "desktop-file-validate"

# Both programs start from the scratch root and give the build's version; the
# console reads the chip database of that root, not the source tree's.
out=$(cd / && "$root/usr/bin/vornix-avr-cli" --version) || fail "vornix-avr-cli --version"
[ "$(head -n 1 <<<"$out")" = "vornix-avr-cli $version" ] || fail "vornix-avr-cli --version said: $out"
grep -q "License GPL-3.0-or-later" <<<"$out" || fail "vornix-avr-cli --version names no licence: $out"
out=$(cd / && env -u DISPLAY -u WAYLAND_DISPLAY "$root/usr/bin/vornix-avr" --version) \
    || fail "vornix-avr --version"
[ "$(head -n 1 <<<"$out")" = "vornix-avr $version" ] || fail "vornix-avr --version said: $out"
grep -q "License GPL-3.0-or-later" <<<"$out" || fail "vornix-avr --version names no licence: $out"
count=$(cd / && "$root/usr/bin/vornix-avr-cli" --quiet chips | grep -c 'signature') || true
[ "$count" = 100 ] || fail "vornix-avr-cli chips listed $count chips from the package"
sed -i '0,/<CHIP>/{s/<CHIP>/<CHIP_REMOVED>/}' "$root/usr/share/vornix-avr/Data/chips.xml"
count=$(cd / && "$root/usr/bin/vornix-avr-cli" --quiet chips 2>/dev/null | grep -c 'signature') || true
[ "$count" != 100 ] || fail "vornix-avr-cli did not read the chip database of the package"

# Lintian with its pedantic and informational tags; the package's overrides
# say why each remaining tag stays.
lintian --pedantic --display-info --fail-on error,warning,info,pedantic --tag-display-limit 0 "$deb" "$dbgsym" \
    || fail "lintian"
echo "packages OK: $(basename "$deb") $(basename "$dbgsym")"
