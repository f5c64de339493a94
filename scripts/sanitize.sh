#!/usr/bin/env bash
# Builds the library and its tests with AddressSanitizer and
# UndefinedBehaviorSanitizer and runs the whole suite under Xvfb. Any report
# fails the run (halt_on_error); leaks of the library's own objects fail it
# too, leaks inside Mesa, Xlib or Qt's start-up are suppressed by
# tests/sanitizer/lsan.supp. Prints "sanitizers: T tests, R reports".
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
source scripts/common.sh

BUILD=${KORVANE_ASAN_BUILD_DIR:-build-asan}
korvane_configure "$BUILD" -DCMAKE_BUILD_TYPE=Debug -DKORVANE_SANITIZE=address,undefined \
  -DKORVANE_BUILD_BENCH=OFF
korvane_build "$BUILD"

korvane_gl_env
export KORVANE_PIN_GL_DRIVER=1
SUPP="$PWD/tests/sanitizer/lsan.supp"
export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1:abort_on_error=0:exitcode=23"
export LSAN_OPTIONS="suppressions=$SUPP:print_suppressions=0:exitcode=23"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:suppressions=$PWD/tests/sanitizer/ubsan.supp"
LOG=$(mktemp)
status=0
(cd "$BUILD" && ctest --output-on-failure -j "$(nproc)" "$@") 2>&1 | tee "$LOG" || status=$?
tests=$(grep -Eo 'tests passed, [0-9]+ tests failed out of [0-9]+' "$LOG" | grep -Eo '[0-9]+$' | tail -n1)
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
  (cd "$BUILD" && ctest --output-on-failure --rerun-failed) 2>&1 | tee "$LOG" || status=$?
  reports=$(grep -Ec 'ERROR: (AddressSanitizer|LeakSanitizer)|runtime error:' "$LOG" || true)
fi
echo "sanitizers: ${tests:-0} tests, ${reports} reports"
rm -f "$LOG"
exit $status
