#!/usr/bin/env bash
# Builds libKorvane with its tests and runs the whole suite under a private
# Xvfb, with Mesa's software OpenGL. Usage: scripts/test.sh [ctest args...]
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh

BUILD=${KORVANE_BUILD_DIR:-build}
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo ${KORVANE_CMAKE_ARGS:-}
cmake --build "$BUILD" -j "$(nproc)"

source scripts/xvfb.sh
KORVANE_XVFB=1 korvane_start_xvfb
export QT_QPA_PLATFORM=xcb
export LIBGL_ALWAYS_SOFTWARE=1
export GALLIUM_DRIVER=llvmpipe
cd "$BUILD"
ctest --output-on-failure -j "$(nproc)" "$@"
