#!/usr/bin/env bash
# Installs what is needed, builds a release tree and prints, from one run, the monitoring figures
# (mpconsole under its own Xvfb, the lean loop and Hamlib's rigctl at once, each on its own mpsim)
# then the rig-control figures with no client, one and twenty polling f twenty times a second, and
# then the browser view's with --no-web, no viewer, one and twenty (30 s windows unless --seconds says).
# About five minutes with the build (the browser view's part near three); needs no radio.
# Usage: scripts/bench.sh [--seconds N] [--lean-lead-chars N] [--keep yes]
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh >/dev/null
build=build-release
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j"$(nproc)" --target monitor_bench rigctl_bench web_bench >/dev/null
"$build/bench/monitor_bench" "$@"
common=()
while [ $# -ge 2 ]; do
  case "$1" in --seconds | --keep) common+=("$1" "$2") ;; esac
  shift 2
done
echo
"$build/bench/rigctl_bench" --latency-ms 0 --commands f --rate 20 --writes 5 "${common[@]}"
echo
exec "$build/bench/web_bench" "${common[@]}"
