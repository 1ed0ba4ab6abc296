#!/usr/bin/env bash
# Instructions a program runs from exec to its first window's map request, counted by callgrind:
# a figure that does not move with the machine's load, for comparing builds on a busy machine.
#
#     bench/startup_instructions.sh [program...]     (default: build/kalvento build/bench/bench_bare_window)
#
# Starts its own Xvfb (display :87) and trayer, then runs each program under
# valgrind --tool=callgrind --dump-before=xcb_map_window in a folder of its own with the same
# kalvento.ini as bench/startup.py, ends it once it has asked for its window to be mapped, and
# prints the instructions up to that first map request (the handset's; the tray icon is mapped
# by the notification area, not by the program).
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
[ $# -gt 0 ] || set -- "$ROOT/build/kalvento" "$ROOT/build/bench/bench_bare_window"
for t in valgrind Xvfb trayer; do
    command -v "$t" >/dev/null || { echo "missing tool: $t" >&2; exit 2; }
done
DISP=:87
WORK="$(mktemp -d /tmp/kstartup-instructions.XXXXXX)"
Xvfb "$DISP" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
XVFB=$!
sleep 0.5
DISPLAY="$DISP" trayer --edge bottom --align right --widthtype pixel --width 120 --height 24 >/dev/null 2>&1 &
TRAYER=$!
trap 'kill $TRAYER $XVFB 2>/dev/null || true; rm -rf "$WORK"' EXIT
sleep 0.5

for program in "$@"; do
    run="$WORK/$(basename "$program").$RANDOM"
    mkdir -p "$run/runtime"
    chmod 700 "$run/runtime"
    cp "$program" "$run/"
    printf '[Devices]\nCOM1=/dev/null\n[Port]\nCOM=1\n[Form]\nLeft=60\nTop=60\n' > "$run/kalvento.ini"
    (cd "$run" && exec env DISPLAY="$DISP" XDG_RUNTIME_DIR="$run/runtime" \
        valgrind --tool=callgrind --dump-before=xcb_map_window \
        --callgrind-out-file="$run/callgrind.out" "./$(basename "$program")" >"$run/valgrind.log" 2>&1) &
    pid=$!
    # Under valgrind a start takes seconds; the first dump is written at the map request.
    for _ in $(seq 600); do
        [ -s "$run/callgrind.out.1" ] && break
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    sleep 1
    kill -TERM "$pid" 2>/dev/null || true
    wait "$pid" || true
    # The first dump ends at the first map request; its total is the figure.
    first="$(ls "$run"/callgrind.out.1 2>/dev/null || true)"
    if [ -z "$first" ]; then
        echo "$(basename "$program"): no window was mapped (see $run/valgrind.log)" >&2
        continue
    fi
    total=$(sed -n 's/^summary: //p; s/^totals: //p' "$first" | head -1)
    printf '%-20s %12s instructions to the first map request\n' "$(basename "$program")" "$total"
done
