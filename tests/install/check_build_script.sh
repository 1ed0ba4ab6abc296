#!/bin/sh
# build.sh deps run by a user who is not root, on a system without sudo, while packages are
# missing: it must say what to do (run it as root, or install sudo), not fail on a missing sudo.
# The system is made so for the run: a PATH of its own holds the tools build.sh uses, without
# sudo, and a dpkg-query that knows no package. As root, the script runs as nobody, from a copy in
# a folder nobody can read: the checkout may lie in one only its owner can enter.
#   check_build_script.sh <build.sh>
set -eu
script=$1

tools=$(mktemp -d)
trap 'rm -rf "$tools"' EXIT
chmod 0755 "$tools"
for tool in bash sh dirname id grep nproc cat; do
    ln -s "$(command -v "$tool")" "$tools/$tool"
done
printf '#!/bin/sh\nexit 1\n' >"$tools/dpkg-query"
chmod 0755 "$tools/dpkg-query"
mkdir "$tools/checkout"
cp "$script" "$tools/checkout/build.sh"
chmod 0755 "$tools/checkout" "$tools/checkout/build.sh"

if [ "$(id -u)" -eq 0 ]; then
    if ! command -v setpriv >/dev/null || ! id nobody >/dev/null 2>&1; then
        echo "running build.sh as another user takes setpriv (util-linux) and the user nobody"
        [ -n "${CI:-}" ] && exit 1
        exit 0
    fi
    as_user="$(command -v setpriv) --reuid=nobody --regid=$(id -g nobody) --clear-groups"
else
    as_user=
fi

status=0
# shellcheck disable=SC2086
output=$(cd "$tools" && $as_user /usr/bin/env PATH="$tools" HOME=/ bash "$tools/checkout/build.sh" deps 2>&1) \
    || status=$?

failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}
[ "$status" -ne 0 ] || fail "build.sh deps succeeded without installing anything"
case $output in
    *"not found"*) fail "build.sh deps ran a program that is not there" ;;
esac
for advice in "run this as root" "install sudo"; do
    case $output in
        *"$advice"*) ;;
        *) fail "build.sh deps does not say \"$advice\"" ;;
    esac
done
[ "$failures" -eq 0 ] || { echo "build.sh deps said:"; echo "$output"; }
[ "$failures" -eq 0 ] && echo "build.sh deps without sudo says what to do"
exit "$failures"
