#!/usr/bin/env bash
# Builds libKorvane with its tests and runs the whole suite under a private
# Xvfb, with Mesa's software OpenGL. Usage: scripts/test.sh [ctest args...]
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
source scripts/common.sh

BUILD=${KORVANE_BUILD_DIR:-build}
korvane_configure "$BUILD" ${KORVANE_CMAKE_ARGS:-}
korvane_build "$BUILD"

korvane_gl_env
cd "$BUILD"
ctest --output-on-failure -j "$(nproc)" "$@"
