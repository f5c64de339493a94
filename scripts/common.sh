#!/usr/bin/env bash
# Sourced by the other scripts: how they configure and build the tree, and
# (through scripts/xvfb.sh) how they give OpenGL a display. One place, so that
# the generator, the default build type and the test display agree everywhere.
KORVANE_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$KORVANE_ROOT/scripts/xvfb.sh"

# korvane_configure BUILD_DIR [cmake options...]
# Configures the source tree into BUILD_DIR with Ninja, as RelWithDebInfo
# unless the options set CMAKE_BUILD_TYPE. Compilers come from CC and CXX as
# usual.
korvane_configure() {
  local build=$1
  shift
  local type=(-DCMAKE_BUILD_TYPE=RelWithDebInfo) option
  for option in "$@"; do
    case "$option" in -DCMAKE_BUILD_TYPE=*) type=() ;; esac
  done
  cmake -S "$KORVANE_ROOT" -B "$build" -G Ninja "${type[@]}" "$@"
}

# korvane_build BUILD_DIR [target...]
# Builds the targets (all by default) on every core.
korvane_build() {
  local build=$1
  shift
  [ $# -eq 0 ] || set -- --target "$@"
  cmake --build "$build" -j "$(nproc)" "$@"
}

# korvane_variant_dir BUILD_DIR QT_MAJOR
# The build folder of one Qt variant: BUILD_DIR itself for Qt 5, BUILD_DIR-qt6
# for Qt 6, so that both variants build side by side.
korvane_variant_dir() {
  if [ "$2" = 5 ]; then echo "$1"; else echo "$1-qt$2"; fi
}
