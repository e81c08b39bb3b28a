#!/usr/bin/env bash
# Installs what is needed, builds a release tree and prints the monitoring figures: mpconsole
# against mpsim under its own Xvfb, beside a bare loop and Hamlib's rigctl. About a minute with the build; needs no radio.
# Usage: scripts/bench.sh [--seconds N] [--keep yes]
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh >/dev/null
build=build-release
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j"$(nproc)" --target monitor_bench >/dev/null
exec "$build/bench/monitor_bench" "$@"
