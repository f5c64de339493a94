#!/usr/bin/env bash
# Checks libKorvane as its users get it: builds the library against Qt 5 and
# against Qt 6 and installs both into ONE temporary prefix, then checks that
# neither install overwrote a file of the other and that each installed under
# its own names (Qt 5: libKorvane.so, package Korvane, korvane.pc, include/;
# Qt 6: libKorvane-qt6.so, package KorvaneQt6, korvane-qt6.pc,
# include/korvane-qt6/). Then, for each variant, using nothing but what was
# installed,
#   - compiles every installed public header on its own with -Wall -Wextra
#     -Werror, and checks that no internal header (*_p.h) was installed;
#   - checks that the library exports only the public API (no symbol of the
#     internal renderer, glyphs, XML helpers or logging);
#   - checks that older names are flagged by the compiler and removed by
#     KORVANE_DISABLE_DEPRECATED, while their new names still compile;
#   - builds every example out of tree with CMake and find_package(Korvane)
#     (find_package(KorvaneQt6) for Qt 6, -DKORVANE_QT_MAJOR=6);
#   - builds examples/minimal with a plain compiler command and pkg-config
#     (korvane.pc, korvane-qt6.pc), examples/common on the include path;
#   - runs both under a private Xvfb and checks they saved their snapshots.
# Usage: scripts/install-check.sh
# KORVANE_INSTALL_CHECK_DIR sets the work folder (default: a temporary one,
# removed at the end); KORVANE_CMAKE_ARGS is passed to the library's configure;
# KORVANE_QT_MAJORS="5" (or "6") checks one variant only.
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
MAJORS=${KORVANE_QT_MAJORS:-5 6}
failures=0

step() { echo; echo "== $*"; }
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

korvane_gl_env
cleanup() {
  kill "${KORVANE_XVFB_PID:-}" 2>/dev/null || true
  if [ "$KEEP_WORK" = 0 ]; then rm -rf "$WORK"; fi
}
trap cleanup EXIT

# The names of what a variant installs: library, CMake package, pkg-config
# module and include directory (relative to the prefix).
variant_names() { # major
  if [ "$1" = 5 ]; then
    LIBNAME=libKorvane PACKAGE=Korvane PCNAME=korvane INCLUDE=include
  else
    LIBNAME=libKorvane-qt$1 PACKAGE=KorvaneQt$1 PCNAME=korvane-qt$1 INCLUDE=include/korvane-qt$1
  fi
}

# Each library, configured for the prefix so that its .pc file names it,
# without tests, examples and benchmarks, installed into the same prefix.
rm -rf "$PREFIX"
for major in $MAJORS; do
  step "Qt $major: building and installing the library into $PREFIX"
  build=$WORK/build-qt$major
  # shellcheck disable=SC2086
  korvane_configure "$build" -DCMAKE_INSTALL_PREFIX="$PREFIX" -DKORVANE_QT_MAJOR="$major" \
    -DKORVANE_BUILD_TESTS=OFF -DKORVANE_BUILD_EXAMPLES=OFF -DKORVANE_BUILD_BENCH=OFF \
    ${KORVANE_CMAKE_ARGS:-} >/dev/null
  # Everything that installs: the library and, when assimp is there, korvane-figure.
  korvane_build "$build"
  cmake --install "$build" >/dev/null
done

if pkg-config --exists assimp; then
  step "korvane-figure of each variant is installed and runs"
  for major in $MAJORS; do
    program=$PREFIX/bin/korvane-figure
    [ "$major" = 5 ] || program=$program-qt$major
    if "$program" --help >"$WORK/figure-help.log" 2>&1 && grep -q 'korvane-figure' "$WORK/figure-help.log"; then
      echo "ok   ${program#"$PREFIX"/}"
    else
      fail "${program#"$PREFIX"/} is not installed or does not run"
    fi
  done
fi

step "Both variants side by side in one prefix"
manifests=()
for major in $MAJORS; do
  manifests+=("$WORK/build-qt$major/install_manifest.txt")
done
shared=$(sort "${manifests[@]}" | uniq -d)
if [ -n "$shared" ]; then
  echo "$shared" | head -20 >&2
  fail "files installed by both variants: $(echo "$shared" | wc -l)"
else
  echo "ok   no file installed by both variants"
fi
for major in $MAJORS; do
  variant_names "$major"
  for file in "$PACKAGE/${PACKAGE}Config.cmake" "pkgconfig/$PCNAME.pc" "$LIBNAME.so.2"; do
    [ -n "$(find "$PREFIX" -path "*/$file" -print -quit)" ] || fail "Qt $major: no $file installed"
  done
  [ -f "$PREFIX/$INCLUDE/korvane/korvane.h" ] || fail "Qt $major: no $INCLUDE/korvane/korvane.h"
  echo "ok   Qt $major: $LIBNAME.so.2, $PACKAGE, $PCNAME.pc, $INCLUDE/korvane/"
done

LIBDIR=$(dirname "$(find "$PREFIX" -name 'libKorvane*.so' -print -quit)")
[ -d "$LIBDIR" ] || { echo "FAIL: no library was installed" >&2; exit 1; }
export PKG_CONFIG_PATH="$LIBDIR/pkgconfig${PKG_CONFIG_PATH:+:$PKG_CONFIG_PATH}"

# Each runs in a folder of its own (the viewers keep their state file in the
# working directory) and must leave a PNG image behind.
run_example() { # executable, snapshot name (run by check_variant, into its $out)
  local exe=$1 png=$2 dir
  dir=$out/run-$(basename "$exe")
  rm -rf "$dir" && mkdir -p "$dir"
  if [ ! -x "$exe" ]; then
    fail "$exe was not built"
  elif ! (cd "$dir" && "$exe" --snapshot "$dir/out"); then
    fail "$exe --snapshot failed"
  elif ! head -c 8 "$dir/out/$png" 2>/dev/null | grep -q 'PNG'; then
    fail "$exe saved no PNG image $png"
  else
    echo "ok   $exe saved $png"
  fi
}

check_variant() { # major
  local major=$1 header headers internal leaked name dir out
  variant_names "$major"
  local includedir=$PREFIX/$INCLUDE
  local so=$LIBDIR/$LIBNAME.so
  out=$WORK/qt$major
  mkdir -p "$out"
  local cflags
  cflags=$(pkg-config --cflags "$PCNAME")

  step "Qt $major: installed headers compile on their own"
  internal=$(find "$PREFIX/include" -name '*_p.h')
  [ -z "$internal" ] || fail "internal headers installed: $internal"
  headers=$(cd "$includedir" && find korvane -name '*.h' | sort)
  [ -n "$headers" ] || fail "no header installed under $includedir/korvane"
  for header in $headers; do
    printf '#include <%s>\n' "$header" >"$out/header.cpp"
    # shellcheck disable=SC2086
    if "$CXX" -std=c++17 -Wall -Wextra -Werror -fsyntax-only $cflags "$out/header.cpp" \
         2>"$out/header.log"; then
      echo "ok   $header"
    else
      cat "$out/header.log" >&2
      fail "Qt $major: $header does not compile on its own"
    fi
  done

  step "Qt $major: only the public API is exported"
  # Internal namespaces and classes that must stay out of the dynamic symbol
  # table: they are compiled with hidden visibility and never marked for export.
  leaked=$(nm -DC --defined-only "$so" |
           grep -E 'ombrex::|korvane::(glyphs|DomUtils|log[A-Z]|warn)' || true)
  if [ -n "$leaked" ]; then
    echo "$leaked" | head -20 >&2
    fail "$LIBNAME.so exports $(echo "$leaked" | wc -l) internal symbol(s)"
  else
    echo "ok   $(nm -D --defined-only "$so" | wc -l) exported symbols, none internal"
  fi

  step "Qt $major: older names are deprecated at compile time"
  cat >"$out/older.cpp" <<'EOF2'
#include <korvane/korvane.h>
void older(Korvane& viewer) { viewer.saveToFile(); }
EOF2
  cat >"$out/newer.cpp" <<'EOF2'
#include <korvane/korvane.h>
void newer(Korvane& viewer) { viewer.saveStateToFile(); }
EOF2
  compile() { # source, extra flags...
    local source=$1
    shift
    # shellcheck disable=SC2086
    "$CXX" -std=c++17 -fsyntax-only $cflags "$@" "$source" >"$out/compile.log" 2>&1
  }
  local before=$failures
  if ! compile "$out/older.cpp"; then
    cat "$out/compile.log" >&2
    fail "Qt $major: a call of an older name does not compile by default"
  fi
  if compile "$out/older.cpp" -Werror=deprecated-declarations; then
    fail "Qt $major: -Werror=deprecated-declarations lets a call of saveToFile() through"
  elif ! grep -q 'use saveStateToFile()' "$out/compile.log"; then
    cat "$out/compile.log" >&2
    fail "Qt $major: the deprecation of saveToFile() does not name saveStateToFile()"
  fi
  if compile "$out/older.cpp" -DKORVANE_DISABLE_DEPRECATED; then
    fail "Qt $major: KORVANE_DISABLE_DEPRECATED leaves saveToFile() declared"
  fi
  if ! compile "$out/newer.cpp" -DKORVANE_DISABLE_DEPRECATED -Wall -Wextra -Werror; then
    cat "$out/compile.log" >&2
    fail "Qt $major: KORVANE_DISABLE_DEPRECATED breaks a call of saveStateToFile()"
  fi
  [ "$failures" -ne "$before" ] ||
    echo "ok   flagged, removed by KORVANE_DISABLE_DEPRECATED, new names unaffected"

  step "Qt $major: every example with CMake and find_package($PACKAGE)"
  for dir in "$SOURCE"/examples/*/; do
    name=$(basename "$dir")
    [ -f "$dir/CMakeLists.txt" ] || continue
    rm -rf "$out/$name"
    if cmake -S "$dir" -B "$out/$name" -G Ninja -DCMAKE_PREFIX_PATH="$PREFIX" \
         -DKORVANE_QT_MAJOR="$major" >"$out/$name.log" 2>&1 &&
       cmake --build "$out/$name" >>"$out/$name.log" 2>&1; then
      echo "ok   examples/$name"
    else
      cat "$out/$name.log" >&2 || true
      fail "Qt $major: examples/$name does not build against the installed package"
    fi
  done
  if ! grep -q "^${PACKAGE}_DIR:PATH=$PREFIX/" "$out/minimal/CMakeCache.txt" 2>/dev/null; then
    fail "Qt $major: examples/minimal did not find the package $PACKAGE of $PREFIX"
  fi

  step "Qt $major: examples/minimal with pkg-config ($PCNAME.pc)"
  # shellcheck disable=SC2046
  if "$CXX" -std=c++17 -Wall -Wextra -I"$SOURCE/examples/common" \
       "$SOURCE/examples/minimal/main.cpp" -o "$out/korvane-minimal" \
       $(pkg-config --cflags --libs "$PCNAME") -Wl,-rpath,"$LIBDIR"; then
    echo "built $out/korvane-minimal"
  else
    fail "Qt $major: examples/minimal does not build with pkg-config"
  fi
  if ! ldd "$out/korvane-minimal" | grep -q "$LIBNAME.so.2 "; then
    fail "Qt $major: the pkg-config build of examples/minimal is not linked with $LIBNAME.so.2"
  fi

  step "Qt $major: running both under Xvfb"
  run_example "$out/keyframes/korvane-keyframes" keyframes.png
  run_example "$out/korvane-minimal" minimal.png
}

for major in $MAJORS; do
  check_variant "$major"
done

echo
if [ "$failures" -ne 0 ]; then
  echo "install check: $failures failure(s)"
  exit 1
fi
echo "install check: passed"
