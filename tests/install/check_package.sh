#!/bin/bash
# check_package.sh BUILD_DIR VERSION
# Builds the Debian package from the build tree, checks its fields and
# contents, runs lintian on it, unpacks it into a scratch root and starts
# both programs from there.
set -euo pipefail
build=$1 version=$2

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

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The programs read and write their settings in HOME.
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_CACHE_HOME="$work/home/.cache"
mkdir -p "$HOME"
(cd "$work" && cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/out" >"$work/cpack.log" 2>&1) \
    || { cat "$work/cpack.log"; fail "cpack"; }
debs=("$work"/out/*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "expected one package, got: ${debs[*]}"
deb=${debs[0]}

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = vornix-avr ] || fail "package name $(field Package)"
[ "$(field Version)" = "$version" ] || fail "package version $(field Version), build says $version"
depends=$(field Depends)
for lib in libusb-0.1-4 'libwxgtk3.2-1' libc6 libstdc++6; do
    grep -q "\b$lib\b" <<<"$depends" || fail "Depends lacks $lib: $depends"
done
# The test referees are not dependencies of the program.
for tool in avrdude srecord gcc-avr avr-libc binutils-avr libgtest; do
    ! grep -q "\b$tool\b" <<<"$depends$(field Recommends)" || fail "$tool among the dependencies"
done
grep -q fonts-lohit-beng-bengali <<<"$(field Recommends)" || fail "Recommends lacks the Bengali font"

root="$work/root"
dpkg-deb -x "$deb" "$root"
for file in usr/bin/vornix-avr usr/bin/vornix-avr-cli usr/libexec/vornix-avr/vornix-avr \
            usr/share/vornix-avr/Data/chips.xml usr/share/vornix-avr/Help/Help.htm \
            usr/share/vornix-avr/lang/bn/duzavid.mo \
            usr/share/applications/vornix-avr.desktop usr/share/mime/packages/vornix-avr.xml \
            usr/share/icons/hicolor/48x48/apps/vornix-avr.png \
            usr/lib/udev/rules.d/60-vornix-avr-usbasp.rules \
            usr/share/man/man1/vornix-avr.1.gz usr/share/man/man1/vornix-avr-cli.1.gz \
            usr/share/bash-completion/completions/vornix-avr-cli \
            usr/share/metainfo/example.halvane.vornix_avr.metainfo.xml \
            usr/share/doc/vornix-avr/copyright usr/share/doc/vornix-avr/changelog.gz; do
    [ -e "$root/$file" ] || fail "/$file not in the package"
done
grep -qx 'Exec="/usr/bin/vornix-avr" %f' "$root/usr/share/applications/vornix-avr.desktop" \
    || fail "desktop entry does not start /usr/bin/vornix-avr"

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
[ "$out" = "vornix-avr-cli $version" ] || fail "vornix-avr-cli --version said: $out"
out=$(cd / && env -u DISPLAY -u WAYLAND_DISPLAY "$root/usr/bin/vornix-avr" --version) \
    || fail "vornix-avr --version"
[ "$out" = "vornix-avr $version" ] || fail "vornix-avr --version said: $out"
count=$(cd / && "$root/usr/bin/vornix-avr-cli" --quiet chips | grep -c 'signature') || true
[ "$count" = 100 ] || fail "vornix-avr-cli chips listed $count chips from the package"
sed -i '0,/<CHIP>/{s/<CHIP>/<CHIP_REMOVED>/}' "$root/usr/share/vornix-avr/Data/chips.xml"
count=$(cd / && "$root/usr/bin/vornix-avr-cli" --quiet chips 2>/dev/null | grep -c 'signature') || true
[ "$count" != 100 ] || fail "vornix-avr-cli did not read the chip database of the package"

# Lintian at its default level; the package's overrides say why each
# remaining tag stays.
lintian --fail-on error,warning --tag-display-limit 0 "$deb" || fail "lintian"
echo "package OK: $(basename "$deb")"
