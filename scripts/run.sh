#!/usr/bin/env bash
# Installs what is needed, builds and starts the console in this terminal.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMPCONSOLE_BENCH=OFF >/dev/null
cmake --build build -j"$(nproc)" --target mpconsole mpsim
exec ./build/src/apps/mpconsole
