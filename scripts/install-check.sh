#!/usr/bin/env bash
# Checks libKorvane as its users get it: builds and installs the library into
# a temporary prefix, then, using nothing but what was installed,
#   - compiles every installed public header on its own with -Wall -Wextra
#     -Werror, and checks that no internal header (*_p.h) was installed;
#   - checks that libKorvane.so exports only the public API (no symbol of the
#     internal renderer, glyphs, XML helpers or logging);
#   - checks that older names are flagged by the compiler and removed by
#     KORVANE_DISABLE_DEPRECATED, while their new names still compile;
#   - builds every example out of tree with CMake and find_package(Korvane);
#   - builds examples/minimal with a plain compiler command and pkg-config
#     (korvane.pc), examples/common on the include path;
#   - runs both under a private Xvfb and checks they saved their snapshots.
# Usage: scripts/install-check.sh
# KORVANE_INSTALL_CHECK_DIR sets the work folder (default: a temporary one,
# removed at the end); KORVANE_CMAKE_ARGS is passed to the library's configure.
set -euo pipefail
cd "$(dirname "$0")/.."
SOURCE=$PWD
bash scripts/deps.sh
source scripts/common.sh

if [ -n "${KORVANE_INSTALL_CHECK_DIR:-}" ]; then
  WORK=$KORVANE_INSTALL_CHECK_DIR
  mkdir -p "$WORK"
  KEEP_WORK=1
else
  WORK=$(mktemp -d)
  KEEP_WORK=0
fi
WORK=$(cd "$WORK" && pwd)
PREFIX=$WORK/prefix
CXX=${CXX:-c++}
failures=0

step() { echo; echo "== $*"; }
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# The library, configured for the prefix so that korvane.pc names it, without
# tests, examples and benchmarks.
step "Building and installing the library into $PREFIX"
rm -rf "$PREFIX"
korvane_configure "$WORK/build" -DCMAKE_INSTALL_PREFIX="$PREFIX" -DKORVANE_BUILD_TESTS=OFF \
  -DKORVANE_BUILD_EXAMPLES=OFF -DKORVANE_BUILD_BENCH=OFF ${KORVANE_CMAKE_ARGS:-} >/dev/null
korvane_build "$WORK/build" Korvane
cmake --install "$WORK/build" >/dev/null

LIBDIR=$(dirname "$(find "$PREFIX" -name 'libKorvane.so' -print -quit)")
[ -d "$LIBDIR" ] || { echo "FAIL: libKorvane.so was not installed" >&2; exit 1; }
export PKG_CONFIG_PATH="$LIBDIR/pkgconfig${PKG_CONFIG_PATH:+:$PKG_CONFIG_PATH}"

step "Installed headers compile on their own"
QT_CFLAGS=$(pkg-config --cflags Qt5Core Qt5Gui Qt5Widgets Qt5OpenGL Qt5Xml)
internal=$(find "$PREFIX/include" -name '*_p.h')
[ -z "$internal" ] || fail "internal headers installed: $internal"
headers=$(cd "$PREFIX/include" && find korvane -name '*.h' | sort)
[ -n "$headers" ] || fail "no header installed under $PREFIX/include/korvane"
for header in $headers; do
  printf '#include <%s>\n' "$header" >"$WORK/header.cpp"
  # shellcheck disable=SC2086
  if "$CXX" -std=c++17 -fPIC -Wall -Wextra -Werror -fsyntax-only -I"$PREFIX/include" \
       $QT_CFLAGS "$WORK/header.cpp" 2>"$WORK/header.log"; then
    echo "ok   $header"
  else
    cat "$WORK/header.log" >&2
    fail "$header does not compile on its own"
  fi
done

step "Only the public API is exported"
# Internal namespaces and classes that must stay out of the dynamic symbol
# table: they are compiled with hidden visibility and never marked for export.
leaked=$(nm -DC --defined-only "$LIBDIR/libKorvane.so" |
         grep -E 'ombrex::|korvane::(glyphs|DomUtils|log[A-Z]|warn)' || true)
if [ -n "$leaked" ]; then
  echo "$leaked" | head -20 >&2
  fail "libKorvane.so exports $(echo "$leaked" | wc -l) internal symbol(s)"
else
  echo "ok   $(nm -D --defined-only "$LIBDIR/libKorvane.so" | wc -l) exported symbols, none internal"
fi

step "Older names are deprecated at compile time"
cat >"$WORK/older.cpp" <<'EOF2'
#include <korvane/korvane.h>
void older(Korvane& viewer) { viewer.saveToFile(); }
EOF2
cat >"$WORK/newer.cpp" <<'EOF2'
#include <korvane/korvane.h>
void newer(Korvane& viewer) { viewer.saveStateToFile(); }
EOF2
compile() { # source, extra flags...
  local source=$1
  shift
  # shellcheck disable=SC2086
  "$CXX" -std=c++17 -fPIC -fsyntax-only -I"$PREFIX/include" $QT_CFLAGS "$@" "$source" \
    >"$WORK/compile.log" 2>&1
}
if ! compile "$WORK/older.cpp"; then
  cat "$WORK/compile.log" >&2
  fail "a call of an older name does not compile by default"
fi
if compile "$WORK/older.cpp" -Werror=deprecated-declarations; then
  fail "-Werror=deprecated-declarations lets a call of saveToFile() through"
elif ! grep -q 'use saveStateToFile()' "$WORK/compile.log"; then
  cat "$WORK/compile.log" >&2
  fail "the deprecation of saveToFile() does not name saveStateToFile()"
fi
if compile "$WORK/older.cpp" -DKORVANE_DISABLE_DEPRECATED; then
  fail "KORVANE_DISABLE_DEPRECATED leaves saveToFile() declared"
fi
if ! compile "$WORK/newer.cpp" -DKORVANE_DISABLE_DEPRECATED -Wall -Wextra -Werror; then
  cat "$WORK/compile.log" >&2
  fail "KORVANE_DISABLE_DEPRECATED breaks a call of saveStateToFile()"
fi
[ "$failures" -ne 0 ] || echo "ok   flagged, removed by KORVANE_DISABLE_DEPRECATED, new names unaffected"

step "Every example with CMake and find_package(Korvane)"
for dir in "$SOURCE"/examples/*/; do
  name=$(basename "$dir")
  [ -f "$dir/CMakeLists.txt" ] || continue
  rm -rf "$WORK/$name"
  if cmake -S "$dir" -B "$WORK/$name" -G Ninja -DCMAKE_PREFIX_PATH="$PREFIX" >/dev/null &&
     cmake --build "$WORK/$name" >"$WORK/$name.log" 2>&1; then
    echo "ok   examples/$name"
  else
    cat "$WORK/$name.log" >&2 || true
    fail "examples/$name does not build against the installed package"
  fi
done

step "examples/minimal with pkg-config (korvane.pc)"
# shellcheck disable=SC2046
if "$CXX" -std=c++17 -Wall -Wextra -I"$SOURCE/examples/common" \
     "$SOURCE/examples/minimal/main.cpp" -o "$WORK/korvane-minimal" \
     $(pkg-config --cflags --libs korvane) -Wl,-rpath,"$LIBDIR"; then
  echo "built $WORK/korvane-minimal"
else
  fail "examples/minimal does not build with pkg-config"
fi

step "Running both under Xvfb"
korvane_gl_env
cleanup() {
  kill "${KORVANE_XVFB_PID:-}" 2>/dev/null || true
  if [ "$KEEP_WORK" = 0 ]; then rm -rf "$WORK"; fi
}
trap cleanup EXIT

# Each runs in a folder of its own (the viewers keep their state file in the
# working directory) and must leave a PNG image behind.
run_example() { # executable, snapshot name
  local exe=$1 png=$2 dir
  dir=$WORK/run-$(basename "$exe")
  rm -rf "$dir" && mkdir -p "$dir"
  if [ ! -x "$exe" ]; then
    fail "$exe was not built"
  elif ! (cd "$dir" && "$exe" --snapshot "$dir/out"); then
    fail "$exe --snapshot failed"
  elif ! head -c 8 "$dir/out/$png" 2>/dev/null | grep -q 'PNG'; then
    fail "$exe saved no PNG image $png"
  else
    echo "ok   $(basename "$exe") saved $png"
  fi
}
run_example "$WORK/keyframes/korvane-keyframes" keyframes.png
run_example "$WORK/korvane-minimal" minimal.png

echo
if [ "$failures" -ne 0 ]; then
  echo "install check: $failures failure(s)"
  exit 1
fi
echo "install check: passed"
