# Shared by scripts/run, scripts/test and scripts/screenshots.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
BUILD_DIR="${VORNIX_BUILD_DIR:-$ROOT/build}"

source "$ROOT/scripts/lib/usbasp.sh"

# Debian packages the build needs, and those the tests and their peers need.
# dpkg-dev gives the hardening flags (dpkg-buildflags).
BUILD_PACKAGES=(g++ cmake ninja-build pkg-config libwxgtk3.2-dev libusb-dev gettext ccache dpkg-dev libexpat1-dev
                libcurl4-openssl-dev libelf-dev libtomlplusplus-dev libcli11-dev libsimavr-dev nlohmann-json3-dev
                libsqlite3-dev libpq-dev)
# The fonts are those the language fit test measures labels in; the next
# line builds and checks the Debian package, its manual pages, completion and
# metadata, file types and licence; imagemagick takes the screenshots
# (scripts/screenshots); x11-utils (xwininfo) tells the window tests what the
# X server shows; arduino-core-avr brings real bootloaders for the running
# virtual board; postgresql is the server the store tests start.
TEST_PACKAGES=(libgtest-dev libgmock-dev xvfb xauth x11-utils avrdude srecord gcc-avr avr-libc
               binutils-avr coreutils usbutils desktop-file-utils
               fontconfig fonts-dejavu-core fonts-lohit-beng-bengali
               lintian appstream man-db file bash-completion shared-mime-info libglib2.0-bin
               imagemagick arduino-core-avr postgresql)

# Installs the packages of the arguments that are not installed yet.
ensure_packages() {
    local missing=()
    local pkg
    for pkg in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
            missing+=("$pkg")
        fi
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing missing packages: ${missing[*]}"
    local sudo=()
    [ "$(id -u)" -ne 0 ] && sudo=(sudo)
    "${sudo[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# Configures and builds the whole tree, or only the targets in BUILD_TARGETS;
# arguments are further cmake settings (-DNAME=VALUE), which stay in the
# build folder's cache.
BUILD_TARGETS=()
build_all() {
    if [ ! -f "$BUILD_DIR/build.ninja" ]; then
        cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release "$@"
    elif [ $# -gt 0 ]; then
        cmake "$BUILD_DIR" "$@"
    fi
    cmake --build "$BUILD_DIR" --parallel "$(nproc)" ${BUILD_TARGETS[@]+--target "${BUILD_TARGETS[@]}"}
}
