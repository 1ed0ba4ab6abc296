#!/usr/bin/env bash
# Sets up, builds and runs Kalvento.
#   ./build.sh run     install what is missing, build, start build/kalvento
#   ./build.sh test    install what is missing, build, run every test (exits non-zero on a failure)
#   ./build.sh build   install what is missing and build
# BUILD_DIR (default: build) and CMAKE_ARGS (e.g. -DKALVENTO_SANITIZER=thread) are passed on.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"

BUILD_DIR=${BUILD_DIR:-build}
# Debian packages: build tools, Qt 6, and what the real-window tests use (Xvfb, trayer, xdotool,
# xclip); the DejaVu fonts are only for redrawing the pictures.
PACKAGES=(cmake ninja-build g++ qt6-base-dev qt6-serialport-dev libgl-dev
          xvfb trayer xdotool xclip fonts-dejavu-core)

install_missing() {
    local missing=()
    for p in "${PACKAGES[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing: ${missing[*]}"
    local sudo=()
    [ "$(id -u)" -ne 0 ] && sudo=(sudo)
    export DEBIAN_FRONTEND=noninteractive
    "${sudo[@]}" apt-get install -y --no-install-recommends "${missing[@]}" \
        || { "${sudo[@]}" apt-get update && "${sudo[@]}" apt-get install -y --no-install-recommends "${missing[@]}"; }
}

build() {
    install_missing
    # shellcheck disable=SC2086
    cmake -S . -B "$BUILD_DIR" -G Ninja ${CMAKE_ARGS:-}
    cmake --build "$BUILD_DIR" --parallel
}

case "${1:-}" in
    run)   build; exec "$BUILD_DIR/kalvento" ;;
    test)  build; ctest --test-dir "$BUILD_DIR" --output-on-failure --parallel 2 ;;
    build) build ;;
    *)     echo "usage: $0 run|test|build" >&2; exit 2 ;;
esac
