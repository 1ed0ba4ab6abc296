#!/usr/bin/env bash
# Sets up, builds and runs Kalvento.
#   ./build.sh deps    install the Debian packages the build and the tests need (apt)
#   ./build.sh run     install what building and running need, build the program alone, start
#                      build/kalvento
#   ./build.sh test    install what the tests need too, build everything (tests and benchmarks
#                      too), run every test (exits non-zero on a failure)
#   ./build.sh build   install what building needs, build the program and its tools
#   ./build.sh bench   install what the benchmarks need too (the peers they measure beside), build
#                      everything, run every benchmark once (bench/floor.sh; on a quiet machine)
#   ./build.sh package deps, build the Debian package in build-package/ (PACKAGE_DIR to change it;
#                      CMAKE_ARGS=-DKALVENTO_RELEASE=ON for a release's version)
# BUILD_DIR (default: build) and CMAKE_ARGS (e.g. -DKALVENTO_SANITIZER=thread) are passed on.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"

BUILD_DIR=${BUILD_DIR:-build}
# Ninja's default (cores + 2) starves a small machine while it compiles Qt-heavy files.
JOBS=${JOBS:-$(nproc)}
# Debian packages. Building and running: build tools, git for the version, Qt 6 (with its D-Bus
# module), XCB with its SHAPE extension (the windows' outlines) and libpng (the pictures).
BUILD_PACKAGES=(cmake ninja-build g++ git qt6-base-dev qt6-serialport-dev libgl-dev libxcb1-dev libxcb-shape0-dev
                libpng-dev)
# What the tests and benchmarks use besides: the real-window tests (Xvfb, trayer, xdotool, xclip,
# xprop from x11-utils, openbox as a window manager; xfce4-panel on a bus of its own from
# dbus-daemon as a StatusNotifierItem host; weston nested in Xvfb, with xwayland, as a Wayland
# desktop, and qt6-wayland for the program to run there natively), the LIRC client the
# remote-control tests drive the program with (irsend, from lirc) and the clients scripts use
# (socat, nc from netcat-openbsd), the console server that serves a pseudo-terminal on the network
# for the tests of devices behind one (ser2net), systemd-analyze (systemd) to check the user units,
# ss (iproute2) to see connections wait in the socket's queue, clang with libFuzzer's runtime
# (libclang-rt-14-dev) for the fuzz targets, what checks the installed tree (desktop-file-validate,
# appstreamcli, man), makes the package (dpkg-shlibdeps, dpkg-buildflags) and checks it (lintian);
# chattr (e2fsprogs, no longer essential) makes the immutable settings file a test needs; python3
# reads the JSON logs as line readers do; the DejaVu fonts are only for redrawing the pictures.
TEST_PACKAGES=(xvfb trayer xdotool xclip x11-utils openbox xfce4-panel dbus-daemon weston xwayland qt6-wayland
               lirc socat netcat-openbsd ser2net systemd iproute2 clang libclang-rt-14-dev fonts-dejavu-core
               desktop-file-utils appstream dpkg-dev man-db groff-base file lintian e2fsprogs python3)
# What the benchmarks measure the program beside: serial terminals (gtkterm, cutecom, picocom, tio
# with its socket), and callgrind (valgrind) for counts that do not move with the machine's load.
BENCH_PACKAGES=(gtkterm cutecom picocom tio valgrind gcc)

# deps PACKAGE...: installs those of the packages that are missing.
deps() {
    local missing=()
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    local sudo=()
    if [ "$(id -u)" -ne 0 ]; then
        if ! command -v sudo >/dev/null; then
            echo "These Debian packages are missing: ${missing[*]}" >&2
            echo "Installing them takes root, and sudo is not installed. Either run this as root" >&2
            echo "(su -c './build.sh deps'), or install sudo as root (apt-get install sudo; adduser $(id -un) sudo)" >&2
            echo "and log in again." >&2
            exit 1
        fi
        sudo=(sudo)
    fi
    echo "Installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    "${sudo[@]}" apt-get install -y --no-install-recommends "${missing[@]}" \
        || { "${sudo[@]}" apt-get update && "${sudo[@]}" apt-get install -y --no-install-recommends "${missing[@]}"; }
}

configure() {
    # shellcheck disable=SC2086
    cmake -S . -B "$BUILD_DIR" -G Ninja "$@" ${CMAKE_ARGS:-}
}

case "${1:-}" in
    deps)  deps "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}" ;;
    run)   deps "${BUILD_PACKAGES[@]}"; configure; cmake --build "$BUILD_DIR" --parallel "$JOBS" --target kalvento
           exec "$BUILD_DIR/kalvento" ;;
    test)  deps "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}"; configure -DBUILD_TESTING=ON
           cmake --build "$BUILD_DIR" --parallel "$JOBS"
           ctest --test-dir "$BUILD_DIR" --output-on-failure --parallel "$JOBS" ;;
    build) deps "${BUILD_PACKAGES[@]}"; configure; cmake --build "$BUILD_DIR" --parallel "$JOBS" ;;
    bench) deps "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}" "${BENCH_PACKAGES[@]}"; configure -DBUILD_TESTING=ON
           cmake --build "$BUILD_DIR" --parallel "$JOBS"
           BUILD_DIR=$BUILD_DIR bench/floor.sh ;;
    # shellcheck disable=SC2086
    package) deps "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}"; JOBS=$JOBS packaging/build_package.sh "${PACKAGE_DIR:-build-package}" ${CMAKE_ARGS:-} ;;
    *)     echo "usage: $0 deps|run|test|build|bench|package" >&2; exit 2 ;;
esac
