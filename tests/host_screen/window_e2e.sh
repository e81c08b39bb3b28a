#!/usr/bin/env bash
# Runs inside xvfb-run: starts the window fixture, types keys into its window with xdotool
# and takes a screenshot with ImageMagick's import.  Usage: window_e2e.sh FIXTURE OUTDIR
set -euo pipefail
fixture=$1 out=$2
export SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy

"$fixture" >"$out/stdout.txt" 2>"$out/stderr.txt" </dev/null &
pid=$!

wait_for_line() {  # PATTERN COUNT: until stdout holds COUNT lines matching PATTERN
  for _ in $(seq 400); do
    [ "$(grep -c "$1" "$out/stdout.txt" || true)" -ge "$2" ] && return 0
    kill -0 "$pid" 2>/dev/null || { echo "the fixture ended early" >&2; return 1; }
    sleep 0.05
  done
  echo "timed out waiting for '$1'" >&2
  return 1
}

wait_for_line '^ready' 1
wid=$(timeout 20 xdotool search --sync --name '^mpconsole$' | head -n 1)
echo "$wid" >"$out/window.txt"
xdotool windowfocus --sync "$wid"
xdotool key --delay 40 a shift+a F1 Up alt+q ctrl+b Return F12
wait_for_line '^code' 12

# The last mark is presented at the fixture's next waiting point: look until it shows.
for _ in $(seq 100); do
  import -window "$wid" -depth 8 "ppm:$out/shot.ppm"
  # The twelfth mark (colour 2 for the second code 0 ... here the F12 scan code: colour 4).
  pixel=$(convert "$out/shot.ppm" -format '%[pixel:p{325,405}]' info:)
  case "$pixel" in *"170,0,0"*|*"AA0000"*) break ;; esac
  sleep 0.05
done
import -window "$wid" "$out/shot.png"

# Twice the size: a new surface, shown whole at scale 2. It goes out as several requests, top
# rows first: look until the last one, the frame's bottom corner, has come too.
xdotool windowmove "$wid" 0 0
xdotool windowsize "$wid" 1600 1200
for _ in $(seq 100); do
  import -window "$wid" -depth 8 "ppm:$out/shot2.ppm"
  if [ "$(identify -format '%wx%h' "$out/shot2.ppm")" = 1600x1200 ]; then
    pixels=$(convert "$out/shot2.ppm" -format '%[pixel:p{650,810}] %[pixel:p{1599,1199}]' info:)
    case "$pixels" in *"170,0,0"*" "*"255,255,255"* | *"AA0000"*" "*"FFFFFF"* | *"AA0000"*" white"*) break ;; esac
  fi
  sleep 0.05
done

xdotool key Escape
wait "$pid"
