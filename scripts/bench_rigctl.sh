#!/usr/bin/env bash
# Installs what is needed, builds a release tree and prints the rig-control figures: mpconsole
# against mpsim under its own Xvfb, with no client, one and twenty polling it, and a client's writes.
# About 40 s; needs no radio.
# Usage: scripts/bench_rigctl.sh [--seconds N] [--clients N] [--writes N] [--latency-ms N] [--keep yes]
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh >/dev/null
build=build-release
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j8 --target rigctl_bench >/dev/null
exec "$build/bench/rigctl_bench" "$@"
