#!/bin/sh
# Installs the build into a staging folder the way a package does (prefix /usr, DESTDIR) and
# checks the tree: exactly the expected files, in their places, and the desktop entry, the
# AppStream metadata and the manual pages valid.
#   check_install.sh <cmake> <build folder> <version>
set -eu
cmake=$1
build=$2
version=$3

app_id=org.kalvento.Kalvento
icon_sizes="16 22 24 32 48 64 128 256"
tray_icon_sizes="16 22 24 32 48 64"

for need in desktop-file-validate:desktop-file-utils appstreamcli:appstream man:man-db file:file \
            systemd-analyze:systemd; do
    if ! command -v "${need%%:*}" >/dev/null; then
        echo "${need%%:*} is missing (apt-get install ${need#*:})"
        exit 1
    fi
done

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
DESTDIR=$stage "$cmake" --install "$build" --prefix /usr >/dev/null
usr=$stage/usr

failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

expected=$(mktemp)
printed_keys=$(mktemp)
trap 'rm -rf "$stage" "$expected" "$printed_keys"' EXIT
{
    echo usr/bin/kalvento
    echo usr/bin/kalventoctl
    echo "usr/share/applications/$app_id.desktop"
    echo "usr/share/metainfo/$app_id.metainfo.xml"
    for size in $icon_sizes; do
        echo "usr/share/icons/hicolor/${size}x$size/apps/$app_id.png"
    done
    for size in $tray_icon_sizes; do
        echo "usr/share/icons/hicolor/${size}x$size/status/$app_id-tray.png"
    done
    echo usr/share/man/man1/kalvento.1.gz
    echo usr/lib/systemd/user/kalvento@.service
    echo usr/lib/systemd/user/kalvento-headless@.service
    echo usr/share/man/man1/kalventoctl.1.gz
    echo usr/share/doc/kalvento/README.md
    echo usr/share/doc/kalvento/copyright
    echo usr/share/doc/kalvento/changelog.gz
} | sort >"$expected"
installed=$(cd "$stage" && find . ! -type d | sed 's|^\./||' | sort)
if [ "$installed" != "$(cat "$expected")" ]; then
    fail "installed files differ from the expected ones (< expected, > installed):"
    echo "$installed" | diff "$expected" - || true
fi

# The programs.
for program in kalvento kalventoctl; do
    [ -x "$usr/bin/$program" ] || fail "bin/$program is not executable"
    file -b "$usr/bin/$program" | grep -q '^ELF .*executable' || fail "bin/$program is not a program"
done

# The icons, each a PNG picture of its size.
for icon in $(for size in $icon_sizes; do echo "${size}x$size/apps/$app_id.png"; done) \
            $(for size in $tray_icon_sizes; do echo "${size}x$size/status/$app_id-tray.png"; done); do
    size=${icon%%x*}
    icon=$usr/share/icons/hicolor/$icon
    [ -f "$icon" ] || continue
    file -b "$icon" | grep -q "^PNG image data, $size x $size," \
        || fail "$icon is not a $size x $size PNG picture: $(file -b "$icon")"
done

# The desktop entry: valid, naming the icon and a program that is installed.
desktop=$usr/share/applications/$app_id.desktop
if [ -f "$desktop" ]; then
    desktop-file-validate "$desktop" || fail "desktop-file-validate rejects $app_id.desktop"
    grep -qx "Icon=$app_id" "$desktop" || fail "the desktop entry does not name the icon $app_id"
    program=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$desktop")
    [ -n "$program" ] && [ -x "$usr/bin/$program" ] || fail "the desktop entry runs '$program', which is not installed"
    grep -qx "StartupWMClass=kalvento" "$desktop" || fail "the desktop entry's StartupWMClass is not the program's window class"
fi

# The user units: systemd-analyze finds nothing to say about an instance of each, run with the
# staged program and manual page (it checks that both exist) in place of /usr's.
units=$(mktemp -d)
trap 'rm -rf "$stage" "$expected" "$printed_keys" "$units"' EXIT
mkdir -m 0700 "$units/runtime"
for unit in kalvento@.service kalvento-headless@.service; do
    [ -f "$usr/lib/systemd/user/$unit" ] || continue
    # The program where the build was configured to install it (CMAKE_INSTALL_PREFIX), which
    # need not be the prefix staged here.
    grep -q "^ExecStart=/[^ ]*/bin/kalvento .*--instance %i\$" "$usr/lib/systemd/user/$unit" \
        || fail "$unit does not start the installed kalvento as the instance %i"
    sed "s|^ExecStart=/[^ ]*/bin/kalvento |ExecStart=$usr/bin/kalvento |" "$usr/lib/systemd/user/$unit" \
        >"$units/${unit%@.service}@box3.service"
    said=$(cd "$units" && XDG_RUNTIME_DIR=$units/runtime MANPATH=$usr/share/man \
           systemd-analyze --user verify "./${unit%@.service}@box3.service" 2>&1) \
        || fail "systemd-analyze verify rejects $unit: $said"
    [ -z "$said" ] || fail "systemd-analyze verify has something to say about $unit: $said"
done

# The AppStream metadata: valid, about the same application and this version.
metainfo=$usr/share/metainfo/$app_id.metainfo.xml
if [ -f "$metainfo" ]; then
    appstreamcli validate --no-net "$metainfo" >/dev/null || {
        appstreamcli validate --no-net "$metainfo"
        fail "appstreamcli rejects $app_id.metainfo.xml"
    }
    grep -q "<id>$app_id</id>" "$metainfo" || fail "the metadata's id is not $app_id"
    grep -q "<launchable type=\"desktop-id\">$app_id.desktop</launchable>" "$metainfo" \
        || fail "the metadata does not launch $app_id.desktop"
    grep -q "<release version=\"$version\"" "$metainfo" || fail "the metadata has no release $version"
fi

# The compressed files: as gzip -9n makes them, without a name or a time (the same sources give
# the same package).
for compressed in "$usr"/share/man/man1/*.gz "$usr"/share/doc/kalvento/*.gz; do
    [ -f "$compressed" ] || continue
    file -b "$compressed" | grep -q '^gzip compressed data, max compression, from Unix' \
        || fail "$compressed is not compressed with gzip -9n: $(file -b "$compressed")"
done

# The manual pages render without a warning.
for name in kalvento kalventoctl; do
    page=$usr/share/man/man1/$name.1.gz
    [ -f "$page" ] || continue
    warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
    [ -z "$warnings" ] || fail "man warns about $name.1: $warnings"
done

# kalventoctl's manual page lists the keys as the installed kalventoctl does.
page=$usr/share/man/man1/kalventoctl.1.gz
if [ -f "$page" ] && [ -x "$usr/bin/kalventoctl" ]; then
    "$usr/bin/kalventoctl" keys >"$printed_keys" || fail "kalventoctl keys failed"
    gzip -dc "$page" | sed -n '/^\.SH KEYS/,/^\.SH/{/^\.EX/,/^\.EE/p}' | sed '1d;$d;s/\\-/-/g' \
        | diff - "$printed_keys" \
        || fail "the keys in kalventoctl.1 (<) differ from what kalventoctl keys prints (>)"
fi

[ "$failures" -eq 0 ] && echo "installed tree complete and valid"
exit "$failures"
