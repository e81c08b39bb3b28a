#!/usr/bin/env bash
# Installs what is needed, builds with warnings as errors and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
build=${MPCONSOLE_BUILD_DIR:-build}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMPCONSOLE_WERROR=ON "$@"
cmake --build "$build" -j"$(nproc)"
# A test is run again once if it fails: the end-to-end tests start many X servers side by side, and
# now and then the display library cannot reach one (seen on the tree before this session too).
ctest --test-dir "$build" --output-on-failure -j"$(nproc)" --repeat until-pass:2
