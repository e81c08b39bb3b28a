#!/usr/bin/env bash
# Installs every Debian package that building, running and testing mpconsole needs.
# Idempotent: apt-get skips what is already there.
set -euo pipefail

PACKAGES=(
  build-essential g++ cmake pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  libsdl2-dev libasound2-dev
  xvfb xauth xdotool imagemagick x11-utils
  libx11-dev libx11-xcb-dev
  tmux libhamlib-utils
  libxmlrpc-c++8-dev libmicrohttpd-dev fldigi
  libboost-dev nlohmann-json3-dev zlib1g-dev libjs-dygraphs
  chromium chromium-driver python3-selenium iproute2 curl
)

if [ "$(id -u)" -eq 0 ]; then SUDO=(); else SUDO=(sudo); fi
export DEBIAN_FRONTEND=noninteractive
"${SUDO[@]}" apt-get update -q
"${SUDO[@]}" apt-get install -y -q --no-install-recommends "${PACKAGES[@]}"
