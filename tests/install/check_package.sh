#!/bin/sh
# Builds the Debian package as a release of it is built (packaging/build_package.sh, in a build
# folder of its own) and checks it:
#  - lintian accepts it: no error, no warning, no missing hardening;
#  - its version is the one computed for the sources, and a package built after a further commit
#    would carry a higher one, so that installing it replaces this one;
#  - the installed program, run by root from /usr/bin, keeps its settings in root's own folder,
#    started from an administrator's defaults in XDG_CONFIG_DIRS, and writes nothing beside
#    itself (root may write to /usr/bin).
#   check_package.sh <source folder> <package build folder> <project version>
set -eu
sources=$1
build=$2
version=$3

failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}
# A check that cannot run here is skipped, with the reason; in CI (CI set) every check must run.
cannot_run() {
    if [ -n "${CI:-}" ]; then
        fail "$* (CI runs every check)"
    else
        echo "SKIP: $*"
    fi
}

for need in lintian:lintian dpkg-buildflags:dpkg-dev git:git cpack:cmake; do
    if ! command -v "${need%%:*}" >/dev/null; then
        echo "${need%%:*} is missing (apt-get install ${need#*:})"
        exit 1
    fi
done

temporary=$(mktemp -d)
program=
cleanup() {
    [ -z "$program" ] || kill "$program" 2>/dev/null || true
    rm -rf "$temporary"
}
trap cleanup EXIT

deb=$("$sources/packaging/build_package.sh" "$build")
echo "package: $deb"

# lintian: nothing to warn about. The hardening tags are information only, so they are asked for
# by name.
lintian --display-info --tag-display-limit 0 "$deb" >"$temporary/lintian" 2>&1 || true
if grep -E '^(E|W): |hardening-no-' "$temporary/lintian" >/dev/null; then
    fail "lintian finds fault with the package:"
    cat "$temporary/lintian"
fi

# The version: the sources' own, and growing with each commit.
package_version() {
    cmake -DSOURCE_DIR="$1" -DVERSION="$version" ${2:+-DRELEASE=ON} -P "$sources/cmake/PackageVersion.cmake"
}
# Qt's Wayland platform comes with the package unless the user declines it.
dpkg-deb --field "$deb" Recommends | tr ',' '\n' | grep -qx ' *qt6-wayland' \
    || fail "the package does not recommend qt6-wayland"

packaged=$(dpkg-deb --field "$deb" Version)
expected=$(package_version "$sources")
[ "$packaged" = "$expected" ] || fail "the package's version is $packaged, not $expected"
release=$(package_version "$sources" release)
[ "$release" = "$version" ] || fail "a release build's version is $release, not $version"
if git -C "$sources" rev-parse --git-dir >/dev/null 2>&1; then
    case $packaged in
        "$version+git"*) ;;
        *) fail "a build from a git checkout has the version $packaged, without its commit" ;;
    esac
    git clone --quiet --shared "$sources" "$temporary/clone"
    git -C "$temporary/clone" -c user.name=Tester -c user.email=tester@kalvento.org \
        commit --quiet --allow-empty -m "A later commit"
    later=$(package_version "$temporary/clone")
    dpkg --compare-versions "$later" gt "$packaged" \
        || fail "the package after a further commit ($later) is not newer than $packaged"
    dpkg --compare-versions "$packaged" gt "$release" \
        || fail "a build from git ($packaged) is not newer than the release ($release)"
else
    cannot_run "the sources are no git checkout: the version's growth is not checked"
fi

# One version: the package's is what "kalvento --version" and "kalventoctl --version" print, with
# no display to be had.
dpkg-deb --extract "$deb" "$temporary/versions"
for name in kalvento kalventoctl; do
    said=$(env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb "$temporary/versions/usr/bin/$name" --version 2>&1) \
        || fail "$name --version failed: $said"
    [ "$said" = "$name $packaged" ] || fail "$name --version says \"$said\", not \"$name $packaged\""
done

# A package made with cpack from a build of any prefix installs where that build's program knows
# itself installed (CMAKE_INSTALL_PREFIX/bin), so that it keeps its settings in the user's folder.
cmake -S "$sources" -B "$temporary/default-build" -G Ninja -DBUILD_TESTING=OFF -DCMAKE_INSTALL_PREFIX=/opt/kalvento \
    >/dev/null
packaged_prefix=$(sed -n 's/^set(CPACK_PACKAGING_INSTALL_PREFIX "\(.*\)")$/\1/p' "$temporary/default-build/CPackConfig.cmake")
[ "$packaged_prefix" = /opt/kalvento ] \
    || fail "cpack from a build for /opt/kalvento installs under \"$packaged_prefix\", not where its program looks"

# The installed program run by root. A mount namespace of its own puts the package's programs in
# /usr/bin for the run alone: an overlay whose upper folder catches whatever is written there.
if [ "$(id -u)" -ne 0 ] || ! command -v unshare >/dev/null; then
    cannot_run "running the installed program as root takes root and unshare (util-linux)"
elif ! unshare --mount true 2>/dev/null; then
    cannot_run "no mount namespace may be made here (unshare --mount failed)"
else
    unpacked=$temporary/unpacked
    dpkg-deb --extract "$deb" "$unpacked"
    mkdir -p "$temporary/upper" "$temporary/work" "$temporary/home" "$temporary/runtime" \
        "$temporary/xdg/kalvento"
    chmod 0700 "$temporary/runtime"
    cp "$unpacked/usr/bin/kalvento" "$unpacked/usr/bin/kalventoctl" "$temporary/upper/"
    printf '[Devices]\nCOM1=/dev/kalvento-defaults\n' >"$temporary/xdg/kalvento/kalvento.ini"
    # Runs the program until it answers on its socket, then ends it as a logout does (SIGTERM).
    unshare --mount sh -eu -c '
        mount -t overlay overlay -o "lowerdir=/usr/bin,upperdir=$1/upper,workdir=$1/work" /usr/bin
        export HOME="$1/home" XDG_RUNTIME_DIR="$1/runtime" XDG_CONFIG_DIRS="$1/xdg" QT_QPA_PLATFORM=offscreen
        unset XDG_CONFIG_HOME
        /usr/bin/kalvento >"$1/program.log" 2>&1 &
        program=$!
        # As long as the tests wait for a program coming up (ProgramWaits::Start).
        deadline=$(($(date +%s) + 20))
        until /usr/bin/kalventoctl status >/dev/null 2>&1; do
            kill -0 "$program" 2>/dev/null || { echo "the program ended at start"; cat "$1/program.log"; exit 1; }
            [ "$(date +%s)" -lt "$deadline" ] || {
                echo "the program did not answer on its socket"; kill -KILL "$program"; cat "$1/program.log"; exit 1; }
            sleep 0.1
        done
        kill -TERM "$program"
        wait "$program"
    ' sh "$temporary" || fail "the installed program did not run as root"
    written=$(cd "$temporary/upper" && find . -type f ! -name kalvento ! -name kalventoctl)
    [ -z "$written" ] || fail "the installed program wrote into /usr/bin: $written"
    own=$temporary/home/.config/kalvento/kalvento.ini
    if [ ! -f "$own" ]; then
        fail "the installed program, run as root, kept no settings in $own"
    elif ! grep -qx 'COM1=/dev/kalvento-defaults' "$own"; then
        fail "root's new settings did not start from the defaults in XDG_CONFIG_DIRS: $(cat "$own")"
    fi
fi

[ "$failures" -eq 0 ] && echo "package complete, accepted by lintian, and well-behaved as root"
exit "$failures"
