#!/usr/bin/env bash
# Every figure of the program's floor in one run, each measured beside its floor or its peers:
#   start-up to the first window mapped and resident memory   beside a bare Qt window with a tray
#                                                             icon (startup.py)
#   a click to the frame at the device, and a reply flood     beside cat and gtkterm, in --rounds
#                                                             rounds (serial_terminals.sh)
#   a scripted key from its socket to the device              beside tio's socket and socat
#                                                             (scripted_key.py)
#   a flood with 0, 10 and 127 followers that do not read     (bench_follower_flood)
# Each part's own report goes to bench/results/<date>/floor-<time>/ (--out DIR to choose); the
# figures are read off those. Run it on a quiet machine: nothing else should run meanwhile.
#   bench/floor.sh [--rounds N] [--out DIR]        BUILD_DIR (default build) names the build
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
cd "$here/.."

rounds=5
out=""
while [ $# -gt 0 ]; do
    case $1 in
        --rounds) rounds=$2; shift 2 ;;
        --out) out=$2; shift 2 ;;
        *) echo "usage: $0 [--rounds N] [--out DIR]" >&2; exit 2 ;;
    esac
done
build=$(cd "${BUILD_DIR:-build}" && pwd)
for program in "$build/kalvento" "$build/bench/bench_bare_window" "$build/bench/bench_follower_flood"; do
    [ -x "$program" ] || { echo "$program is missing: build first (./build.sh bench)" >&2; exit 2; }
done
for tool in gtkterm tio socat; do
    command -v "$tool" >/dev/null || { echo "$tool is missing (./build.sh bench installs it)" >&2; exit 2; }
done
out=${out:-$here/results/$(date +%Y-%m-%d)/floor-$(date +%H%M%S)}
mkdir -p "$out"

{
    echo "machine: $(nproc) cores, $(uname -r), load before the run: $(cut -d' ' -f1-3 /proc/loadavg)"
    echo "program: $(git describe --always --dirty 2>/dev/null || echo unknown), $build"
} | tee "$out/machine.txt"

echo "== start-up and memory"
python3 bench/startup.py --build "$build" --runs 15 | tee "$out/startup.txt"

for round in $(seq "$rounds"); do
    echo "== click and flood, round $round of $rounds"
    KALVENTO_EXE="$build/kalvento" bench/serial_terminals.sh --peers cat,gtkterm,kalvento --startup-runs 1 \
        --idle 1 --sends 50 --flood 100000 --out "$out/serial_terminals-$round"
done

echo "== scripted key"
python3 bench/scripted_key.py --build "$build" --out "$out/scripted_key.md"

echo "== followers"
"$build/bench/bench_follower_flood" | tee "$out/follower_flood.txt"

echo "reports in $out"
