#!/bin/sh
# Builds the Debian package in a build folder of its own: installed under /usr (the program knows
# itself installed by running from /usr/bin), compiled with Debian's hardening flags as
# dpkg-buildflags gives them, without the tests. Prints the package's path.
#   packaging/build_package.sh <build folder> [<cmake argument>...]
# JOBS (default: the number of cores) jobs at once.
set -eu
sources=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$1"
build=$(cd "$1" && pwd)
shift
# dpkg-buildflags maps the current folder's paths out of the debugging data.
cd "$sources"

# Everything Debian's policy asks for: fortified functions, stack protection, read-only
# relocations bound at start (bindnow), position-independent executables.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cppflags=$(dpkg-buildflags --get CPPFLAGS)
cmake -S "$sources" -B "$build" -G Ninja \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=/usr -DBUILD_TESTING=OFF -DKALVENTO_RELEASE=OFF \
    -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CXXFLAGS) $cppflags" \
    -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" \
    "$@" >/dev/null
cmake --build "$build" --parallel "${JOBS:-$(nproc)}" >/dev/null
# Only this build's package stays, so that the newest is never mistaken.
rm -f "$build"/kalvento_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$build/CPackConfig.cmake")
ls "$build"/kalvento_"$version"_*.deb
