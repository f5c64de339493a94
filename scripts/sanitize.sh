#!/usr/bin/env bash
# Builds the library and its tests with AddressSanitizer and
# UndefinedBehaviorSanitizer and runs the suite under Xvfb, against Qt 5 and
# then against Qt 6. Any report fails the run (halt_on_error); leaks of the
# library's own objects fail it too, leaks inside Mesa, Xlib or Qt's start-up
# are suppressed by tests/sanitizer/lsan.supp.
# The Qt 5 run is the whole suite. The Qt 6 run leaves out the examples and
# the soak (label "soak"), whose code is the same for both variants and which
# the Qt 6 suite of scripts/test.sh runs unsanitized: the second sanitized
# build and run stay shorter than the first (no example to build, no 20,000
# sanitized frames).
# Usage: scripts/sanitize.sh [ctest args...]; KORVANE_QT_MAJORS="5" (or "6")
# runs one variant only. Prints "sanitizers: T tests, R reports" (both runs).
#
# scripts/sanitize.sh thread [ctest args] builds the library and the vectorial
# tests with ThreadSanitizer instead (KORVANE_TSAN_BUILD_DIR, default
# build-tsan) and runs the tests labelled "vectorial"; any report fails the
# run, the calls made inside system libraries are suppressed by
# tests/sanitizer/tsan.supp. Prints "threadsanitizer: T tests, R reports".
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
source scripts/common.sh

if [ "${1:-}" = thread ]; then
  shift
  BUILD=${KORVANE_TSAN_BUILD_DIR:-build-tsan}
  korvane_configure "$BUILD" -DCMAKE_BUILD_TYPE=Debug -DKORVANE_SANITIZE=thread \
    -DKORVANE_BUILD_BENCH=OFF -DKORVANE_BUILD_EXAMPLES=OFF
  mapfile -t targets < <(for f in tests/vectorial/tst_*.cpp; do basename "$f" .cpp; done)
  korvane_build "$BUILD" "${targets[@]}"
  korvane_gl_env
  # The suppressions name Mesa's driver, which must then stay loaded.
  export KORVANE_PIN_GL_DRIVER=1
  export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:exitcode=23:suppressions=$PWD/tests/sanitizer/tsan.supp"
  LOG=$(mktemp)
  status=0
  (cd "$BUILD" && ctest --output-on-failure -j "$(nproc)" -L vectorial "$@") 2>&1 | tee "$LOG" || status=$?
  tests=$(grep -Eo 'tests passed, [0-9]+ tests failed out of [0-9]+' "$LOG" | grep -Eo '[0-9]+$' | tail -n1)
  reports=$(grep -Ec 'WARNING: ThreadSanitizer' "$LOG" || true)
  echo "threadsanitizer: ${tests:-0} tests, ${reports} reports"
  rm -f "$LOG"
  exit $status
fi

BUILD=${KORVANE_ASAN_BUILD_DIR:-build-asan}
MAJORS=${KORVANE_QT_MAJORS:-5 6}

korvane_gl_env
export KORVANE_PIN_GL_DRIVER=1
SUPP="$PWD/tests/sanitizer/lsan.supp"
export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1:abort_on_error=0:exitcode=23"
export LSAN_OPTIONS="suppressions=$SUPP:print_suppressions=0:exitcode=23"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:suppressions=$PWD/tests/sanitizer/ubsan.supp"
LOG=$(mktemp)
status=0
for major in $MAJORS; do
  dir=$(korvane_variant_dir "$BUILD" "$major")
  variant=(-DKORVANE_QT_MAJOR="$major")
  select=()
  if [ "$major" != 5 ]; then
    variant+=(-DKORVANE_BUILD_EXAMPLES=OFF)
    select=(-LE soak)
  fi
  korvane_configure "$dir" -DCMAKE_BUILD_TYPE=Debug -DKORVANE_SANITIZE=address,undefined \
    -DKORVANE_BUILD_BENCH=OFF "${variant[@]}"
  korvane_build "$dir"
  echo "=== sanitized suite, Qt $major ($dir)"
  (cd "$dir" && ctest --output-on-failure -j "$(nproc)" "${select[@]}" "$@") 2>&1 | tee -a "$LOG" ||
    status=1
done
tests=$(grep -Eo 'tests passed, [0-9]+ tests failed out of [0-9]+' "$LOG" | grep -Eo '[0-9]+$' |
        awk '{ n += $1 } END { print n + 0 }')
reports=$(grep -Ec 'ERROR: (AddressSanitizer|LeakSanitizer)|runtime error:' "$LOG" || true)
# LeakSanitizer stops every thread of the process to scan its memory at exit;
# on a loaded machine its tracer sometimes crashes on one of Mesa's exiting
# rasterizer threads ("LeakSanitizer has encountered a fatal error"), which
# fails the test without any report. Such tests run once more, alone; a real
# report fails again, since leaks and memory errors here are deterministic.
if [ "$status" -ne 0 ] && [ "$reports" -eq 0 ] &&
   grep -q 'LeakSanitizer has encountered a fatal error' "$LOG"; then
  echo "LeakSanitizer's tracer crashed without a report; the failed tests run again"
  status=0
  : >"$LOG"
  for major in $MAJORS; do
    dir=$(korvane_variant_dir "$BUILD" "$major")
    # Without a list of failed tests, --rerun-failed would run them all.
    [ -s "$dir/Testing/Temporary/LastTestsFailed.log" ] || continue
    (cd "$dir" && ctest --output-on-failure --rerun-failed) 2>&1 | tee -a "$LOG" || status=1
  done
  reports=$(grep -Ec 'ERROR: (AddressSanitizer|LeakSanitizer)|runtime error:' "$LOG" || true)
fi
echo "sanitizers: ${tests:-0} tests, ${reports} reports"
rm -f "$LOG"
exit $status
