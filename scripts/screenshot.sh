#!/usr/bin/env bash
# Makes docs/screenshot.png: mpconsole talking to mpsim on a pseudo-terminal, in Xvfb.
# Usage: scripts/screenshot.sh [build directory, default build]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
[ -f "$build/CMakeCache.txt" ] || cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMPCONSOLE_BENCH=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target mpconsole mpsim >/dev/null

work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# Waits up to 20 s for a command to succeed.
wait_for() {
  for _ in $(seq 200); do "$@" && return 0; sleep 0.1; done
  echo "screenshot: gave up waiting for: $*" >&2
  return 1
}

Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$work/display" 2>"$work/xvfb.log" &
pids+=($!)
wait_for test -s "$work/display"
export DISPLAY=":$(head -1 "$work/display")"

"$build/src/apps/mpsim" --meter 01=70 --meter 80=140 --meter 81=60 --meter 85=25 --meter 86=110 \
  --log "$work/mpsim.log" >"$work/mpsim.out" &
pids+=($!)
wait_for test -s "$work/mpsim.out"
pty=$(head -1 "$work/mpsim.out")

# The port question is answered through standard input.
mkfifo "$work/keys"
SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy MPCONSOLE_COM1="$pty" \
  "$build/src/apps/mpconsole" --no-rigctld --no-flrig --no-web <"$work/keys" >"$work/console.out" 2>&1 &
console=$!
pids+=("$console")
exec 4>"$work/keys"
printf 1 >&4

window=""
find_window() { window=$(xdotool search --name '^mpconsole$' 2>/dev/null | head -1); [ -n "$window" ]; }
wait_for find_window
sleep 3  # a few passes of the panels

# A picture with every meter row drawn: a row is erased while its reading is on the way, and a
# drawn bar always covers x 150 in the row's colour.
rows=""
for y in 310 325 340 355 370 385 400 415 430 445 460 475 490 505; do rows="$rows%[pixel:p{150,$y}] "; done
whole() {
  import -window "$window" "$work/shot.png" && ! convert "$work/shot.png" -format "$rows" info: | grep -q 'srgb(0,0,0)'
}
wait_for whole
mkdir -p docs
cp "$work/shot.png" docs/screenshot.png
# The window goes with the key press, so the release that follows may find it gone.
xdotool key --window "$window" q 2>/dev/null || true
wait "$console" || true
echo "docs/screenshot.png written"
