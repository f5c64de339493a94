#!/usr/bin/env bash
# Builds libKorvane and starts the demo viewer. With a display it opens the
# demo window; without one it runs the demo under a private Xvfb, saves a PNG
# and an EPS snapshot of it and says where they are. Built against Qt 5;
# KORVANE_QT_MAJOR=6 scripts/demo.sh builds and starts it against Qt 6 (in
# $KORVANE_BUILD_DIR-qt6).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
source scripts/common.sh

MAJOR=${KORVANE_QT_MAJOR:-5}
BUILD=$(korvane_variant_dir "${KORVANE_BUILD_DIR:-build}" "$MAJOR")
# shellcheck disable=SC2086
korvane_configure "$BUILD" -DKORVANE_QT_MAJOR="$MAJOR" ${KORVANE_CMAKE_ARGS:-}
korvane_build "$BUILD" korvane-demo
DEMO="$BUILD/examples/korvane-demo"

display_works() {
  [ -n "${DISPLAY:-}" ] || return 1
  command -v xdpyinfo >/dev/null 2>&1 || return 0
  xdpyinfo >/dev/null 2>&1
}

if display_works; then
  exec "$DEMO" "$@"
fi

korvane_gl_env
OUT=${KORVANE_DEMO_OUT:-$PWD/out/demo}
mkdir -p "$OUT"
"$DEMO" --snapshot "$OUT"
echo "No display here: the demo ran under Xvfb and saved"
echo "  $OUT/demo.png"
echo "  $OUT/demo.eps"
