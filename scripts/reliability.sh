#!/usr/bin/env bash
# Runs the reliability checks of libKorvane and regenerates
# docs/reliability.md with their figures, from the text of
# docs/reliability.md.in:
#   1. the whole test suite under AddressSanitizer and UndefinedBehaviorSanitizer
#      (scripts/sanitize.sh, built with clang, whose UBSan also checks
#      float-to-int conversions), bad-input tables and fuzz replays included;
#   2. the vectorial tests under ThreadSanitizer (scripts/sanitize.sh thread);
#   3. the fuzzers, each for a bounded time (scripts/fuzz.sh);
#   4. the soak test (20,000 frames) and the file-fault tests in the normal build.
# Every step runs even when an earlier one fails; the script fails when any
# of them does. It stays within about ten minutes on a 15-core machine.
#
# Usage: scripts/reliability.sh [fuzz seconds per target, default 60]
# Build directories: KORVANE_RELIABILITY_ASAN_DIR (default build-asan-clang),
# KORVANE_TSAN_BUILD_DIR (default build-tsan), KORVANE_FUZZ_BUILD_DIR (default
# build-fuzz), KORVANE_BUILD_DIR (default build).
set -uo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
bash scripts/deps.sh clang libclang-rt-14-dev || exit 1
source scripts/common.sh

FUZZ_TIME=${1:-60}
ASAN_DIR=${KORVANE_RELIABILITY_ASAN_DIR:-build-asan-clang}
BUILD=${KORVANE_BUILD_DIR:-build}
LOGS=$(mktemp -d)
trap 'rm -rf "$LOGS"' EXIT
status=0
started=$(date +%s)

step() {
  echo
  echo "=== $1"
}

# fill_template TEMPLATE NAME=VALUE...
# Prints TEMPLATE with each @NAME@ replaced by its VALUE, taken as it is
# (several lines, &, \ and / included), and without the HTML comment that
# opens the template.
fill_template() {
  awk '
    BEGIN {
      for (i = 2; i < ARGC; i++) {
        eq = index(ARGV[i], "=")
        value[substr(ARGV[i], 1, eq - 1)] = substr(ARGV[i], eq + 1)
        delete ARGV[i]
      }
    }
    NR == 1 && /^<!--/ { comment = 1 }
    comment { if (/-->[[:space:]]*$/) comment = 0; next }
    {
      line = $0; out = ""
      while (match(line, /@[A-Z_]+@/)) {
        name = substr(line, RSTART + 1, RLENGTH - 2)
        out = out substr(line, 1, RSTART - 1) (name in value ? value[name] : substr(line, RSTART, RLENGTH))
        line = substr(line, RSTART + RLENGTH)
      }
      print out line
    }' "$@"
}

# 1. Sanitizers.
step "sanitizer suite ($ASAN_DIR)"
CC=clang CXX=clang++ KORVANE_ASAN_BUILD_DIR="$ASAN_DIR" bash scripts/sanitize.sh 2>&1 |
  tee "$LOGS/sanitize.log" || status=1
sanitizers=$(grep -E '^sanitizers: ' "$LOGS/sanitize.log" | tail -n1)
sanitizers=${sanitizers:-"sanitizers: did not run"}

# 2. ThreadSanitizer on the vectorial tests.
step "ThreadSanitizer, vectorial tests"
CC=clang CXX=clang++ bash scripts/sanitize.sh thread 2>&1 | tee "$LOGS/tsan.log" || status=1
tsan=$(grep -E '^threadsanitizer: ' "$LOGS/tsan.log" | tail -n1)
tsan=${tsan:-"threadsanitizer: did not run"}

# 3. Fuzzers.
step "fuzzers (${FUZZ_TIME} s each)"
bash scripts/fuzz.sh "$FUZZ_TIME" 2>&1 | tee "$LOGS/fuzz.log" || status=1
# fuzz_line TARGET: the summary line of one fuzz target.
fuzz_line() {
  local line
  line=$(grep -E "^$1: " "$LOGS/fuzz.log" | tail -n1)
  echo "${line:-"$1: did not run"}"
}
fuzz_state=$(fuzz_line fuzz_state)
fuzz_feedback=$(fuzz_line fuzz_feedback)
fuzz_events=$(fuzz_line fuzz_events)

# 4. Soak and file faults, in the normal build.
step "soak and file faults ($BUILD)"
{
  korvane_configure "$BUILD" >/dev/null && korvane_build "$BUILD" tst_soak tst_filefaults
} 2>&1 | tail -n 3 || status=1
(
  korvane_gl_env || exit 1
  cd "$BUILD" && ctest --output-on-failure -V -R '^tst_(soak|filefaults)$'
) >"$LOGS/soak.log" 2>&1 || status=1
grep -E 'soak: |Totals:|FAIL|SKIP|tests passed' "$LOGS/soak.log" | sed 's/^[0-9]*: //'
soak=$(grep -Eo 'soak: [0-9,]+ frames, [-+][0-9,]+ KiB' "$LOGS/soak.log" | tail -n1)
soak=${soak:-"soak: failed (see the test output)"}
faults=$(awk '/Start testing of tst_FileFaults/ { on = 1 }
             on && /Totals:/ { sub(/.*Totals: /, ""); sub(/, [0-9]+ blacklisted.*/, ""); print; exit }' \
         "$LOGS/soak.log")
faults="file faults: ${faults:-did not run}"

elapsed=$(( $(date +%s) - started ))
verdict="all checks passed"
[ $status -eq 0 ] || verdict="SOME CHECKS FAILED"

step "figures"
printf '%s\n' "$sanitizers" "$tsan" "$fuzz_state" "$fuzz_feedback" "$fuzz_events" "$soak" "$faults"
echo "($verdict in ${elapsed} s)"

# What failed, for the report: failed tests, sanitizer findings, fuzz inputs.
failures=$(
  {
    grep -hE '^[[:space:]]+[0-9]+ - .*\((Failed|SEGFAULT|Timeout|Subprocess aborted|Exception)' \
      "$LOGS/sanitize.log" "$LOGS/tsan.log" "$LOGS/soak.log" | sed -E 's/^[[:space:]]+[0-9]+ - /test failed: /'
    grep -hoE '[^ ]+:[0-9]+:[0-9]+: runtime error: .*' "$LOGS/sanitize.log" | sort -u
    grep -hoE 'SUMMARY: (AddressSanitizer|LeakSanitizer): .*' "$LOGS/sanitize.log" | sort -u
    grep -hoE 'SUMMARY: ThreadSanitizer: .*' "$LOGS/tsan.log" | sort -u
    grep -hE '^fuzz_[a-z]+: (regression input still fails|new regression input)' "$LOGS/fuzz.log"
  } 2>/dev/null | sed "s|$ROOT/||g" | sed 's/^/- /'
)
[ -n "$failures" ] || failures="- none"

commit=$(git -C "$ROOT" rev-parse --short HEAD 2>/dev/null || echo unknown)
fill_template "$ROOT/docs/reliability.md.in" \
  DATE="$(date -u '+%Y-%m-%d %H:%M UTC')" COMMIT="$commit" CORES="$(nproc)" ELAPSED="$elapsed" \
  VERDICT="$verdict" SANITIZERS="$sanitizers" TSAN="$tsan" FUZZ_STATE="$fuzz_state" \
  FUZZ_FEEDBACK="$fuzz_feedback" FUZZ_EVENTS="$fuzz_events" SOAK="$soak" FAULTS="$faults" FAILURES="$failures" \
  FUZZ_TIME="$FUZZ_TIME" >"$ROOT/docs/reliability.md"
echo "docs/reliability.md updated"
exit $status
