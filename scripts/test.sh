#!/usr/bin/env bash
# Builds libKorvane with its tests against Qt 5 and against Qt 6 and runs the
# whole suite of each under a private Xvfb, with Mesa's software OpenGL.
# Usage: scripts/test.sh [ctest args...]   (the arguments go to both runs)
# The Qt 5 build goes to $KORVANE_BUILD_DIR (default build), the Qt 6 build to
# $KORVANE_BUILD_DIR-qt6; KORVANE_QT_MAJORS="5" (or "6") runs one variant only.
# Fails when either suite fails.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
source scripts/common.sh

BUILD=${KORVANE_BUILD_DIR:-build}
MAJORS=${KORVANE_QT_MAJORS:-5 6}

korvane_gl_env
status=0
for major in $MAJORS; do
  dir=$(korvane_variant_dir "$BUILD" "$major")
  echo "=== Qt $major: $dir"
  # shellcheck disable=SC2086
  korvane_configure "$dir" -DKORVANE_QT_MAJOR="$major" ${KORVANE_CMAKE_ARGS:-}
  korvane_build "$dir"
  (cd "$dir" && ctest --output-on-failure -j "$(nproc)" "$@") || status=1
done
exit $status
