#!/usr/bin/env bash
# Kalvento side by side with other serial terminals (cat and picocom as floors, cutecom, gtkterm):
# start-up, idle, reply flood and send latency, measured alike for every peer on one private X
# display. See README.md.
#   bench/serial_terminals.sh [--quick] [--peers cat,picocom,cutecom,gtkterm,kalvento] [--out DIR]
#                             [--startup-runs N] [--idle S] [--sends N] [--flood N,N] [--flood-timeout S]
#   KALVENTO_EXE=<program> (default: build/kalvento, from the checkout's root)
#   KEEP_SESSIONS=1 keeps each session's folder (settings, captures) and names it.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
cd "$here/.."

out=""
arguments=()
while [ $# -gt 0 ]; do
    case $1 in
        --out) out=$2; shift 2 ;;
        *) arguments+=("$1"); shift ;;
    esac
done
for tool in socat Xvfb xdotool xclip trayer cc python3; do
    command -v "$tool" >/dev/null || {
        echo "$tool is missing (apt-get install socat xvfb xdotool xclip trayer gcc python3)" >&2; exit 2; }
done
for peer in picocom cutecom gtkterm; do
    command -v "$peer" >/dev/null || echo "$peer is not installed: its rows are left out (apt-get install $peer)" >&2
done
out=${out:-$here/results/$(date +%Y-%m-%d)/serial_terminals-$(date +%H%M%S)}
mkdir -p "$out"
scratch=$(mktemp -d)

xvfb=""
trayer=""
finish() {
    [ -n "$trayer" ] && kill "$trayer" 2>/dev/null
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
    wait 2>/dev/null
    if [ -n "${KEEP_SESSIONS:-}" ]; then echo "sessions kept in $scratch"; else rm -rf "$scratch"; fi
}
trap finish EXIT

cc -shared -fPIC -O2 -Wall -o "$scratch/modem_lines_shim.so" "$here/modem_lines_shim.c" -ldl

# A display no test and no other benchmark uses.
display=""
for number in 81 82 83 84 85; do
    if [ ! -e "/tmp/.X$number-lock" ] && [ ! -e "/tmp/.X11-unix/X$number" ]; then display=":$number"; break; fi
done
[ -n "$display" ] || { echo "no free X display among :81 to :85" >&2; exit 3; }
Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp -noreset >"$out/xvfb.log" 2>&1 &
xvfb=$!
for _ in $(seq 100); do
    DISPLAY=$display xdotool getdisplaygeometry >/dev/null 2>&1 && break
    sleep 0.05
done
# The notification area (the program lives in the tray), there for every peer alike.
DISPLAY=$display trayer --edge bottom --align right --widthtype pixel --width 120 --height 24 >"$out/trayer.log" 2>&1 &
trayer=$!
sleep 0.5

mkdir "$scratch/sessions"
echo "display $display, results in $out"
python3 "$here/serial_terminals.py" --display "$display" --out "$out" --work "$scratch/sessions" \
    --shim "$scratch/modem_lines_shim.so" "${arguments[@]}" | tee "$out/run.log"
