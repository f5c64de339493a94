#!/usr/bin/env bash
# Runs the reliability checks of libKorvane and regenerates
# docs/reliability.md with their figures:
#   1. the whole test suite under AddressSanitizer and UndefinedBehaviorSanitizer
#      (scripts/sanitize.sh, built with clang, whose UBSan also checks
#      float-to-int conversions), bad-input tables and fuzz replays included;
#   2. the fuzzers, each for a bounded time (scripts/fuzz.sh);
#   3. the soak test (20,000 frames) and the file-fault tests in the normal build.
# Every step runs even when an earlier one fails; the script fails when any
# of them does. It stays within about ten minutes on a 15-core machine.
#
# Usage: scripts/reliability.sh [fuzz seconds per target, default 60]
# Build directories: KORVANE_RELIABILITY_ASAN_DIR (default build-asan-clang),
# KORVANE_FUZZ_BUILD_DIR (default build-fuzz), KORVANE_BUILD_DIR (default build).
set -uo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
bash scripts/deps.sh clang libclang-rt-14-dev || exit 1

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

# 1. Sanitizers.
step "sanitizer suite ($ASAN_DIR)"
CC=clang CXX=clang++ KORVANE_ASAN_BUILD_DIR="$ASAN_DIR" bash scripts/sanitize.sh 2>&1 |
  tee "$LOGS/sanitize.log" || status=1
sanitizers=$(grep -E '^sanitizers: ' "$LOGS/sanitize.log" | tail -n1)
sanitizers=${sanitizers:-"sanitizers: did not run"}

# 2. Fuzzers.
step "fuzzers (${FUZZ_TIME} s each)"
bash scripts/fuzz.sh "$FUZZ_TIME" 2>&1 | tee "$LOGS/fuzz.log" || status=1
fuzz_state=$(grep -E '^fuzz_state: ' "$LOGS/fuzz.log" | tail -n1)
fuzz_feedback=$(grep -E '^fuzz_feedback: ' "$LOGS/fuzz.log" | tail -n1)
fuzz_state=${fuzz_state:-"fuzz_state: did not run"}
fuzz_feedback=${fuzz_feedback:-"fuzz_feedback: did not run"}

# 3. Soak and file faults, in the normal build.
step "soak and file faults ($BUILD)"
{
  cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null &&
    cmake --build "$BUILD" -j "$(nproc)" --target tst_soak tst_filefaults
} 2>&1 | tail -n 3 || status=1
(
  source scripts/xvfb.sh
  KORVANE_XVFB=1 korvane_start_xvfb
  export QT_QPA_PLATFORM=xcb LIBGL_ALWAYS_SOFTWARE=1 GALLIUM_DRIVER=llvmpipe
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
printf '%s\n' "$sanitizers" "$fuzz_state" "$fuzz_feedback" "$soak" "$faults"
echo "($verdict in ${elapsed} s)"

# What failed, for the report: failed tests, sanitizer findings, fuzz inputs.
failures=$(
  {
    grep -hE '^[[:space:]]+[0-9]+ - .*\((Failed|SEGFAULT|Timeout|Subprocess aborted|Exception)' \
      "$LOGS/sanitize.log" "$LOGS/soak.log" | sed -E 's/^[[:space:]]+[0-9]+ - /test failed: /'
    grep -hoE '[^ ]+:[0-9]+:[0-9]+: runtime error: .*' "$LOGS/sanitize.log" | sort -u
    grep -hoE 'SUMMARY: (AddressSanitizer|LeakSanitizer): .*' "$LOGS/sanitize.log" | sort -u
    grep -hE '^fuzz_[a-z]+: (regression input still fails|new regression input)' "$LOGS/fuzz.log"
  } 2>/dev/null | sed "s|$ROOT/||g" | sed 's/^/- /'
)
[ -n "$failures" ] || failures="- none"

commit=$(git -C "$ROOT" rev-parse --short HEAD 2>/dev/null || echo unknown)
cat >"$ROOT/docs/reliability.md" <<EOF
# Reliability

This file is written by \`scripts/reliability.sh\`; run it again to refresh the
figures. Last run: $(date -u '+%Y-%m-%d %H:%M UTC'), commit $commit, $(nproc) cores,
${elapsed} s, $verdict.

## Figures

- $sanitizers
- $fuzz_state
- $fuzz_feedback
- $soak
- $faults

Failures of this run:

$failures

## What is checked

**Sanitizers** (\`scripts/sanitize.sh\`, built here with clang): the whole test
suite runs under AddressSanitizer, LeakSanitizer and UndefinedBehaviorSanitizer
(float-to-int conversions included); the first report stops the test that
made it. \`tests/sanitizer/lsan.supp\` suppresses only what Mesa, Xlib, xcb,
fontconfig and the D-Bus connection of Qt's start-up keep for the life of the
process; the library's own objects are never suppressed. The suite contains
\`tst_badinput\`: null pointers, zero and negative sizes, NaN and infinite
values given to Camera, Frame, KeyFrameInterpolator and the viewer, each
followed by ordinary use of the object.

**Fuzzers** (\`scripts/fuzz.sh\`, libFuzzer with ASan and UBSan,
${FUZZ_TIME} s each, fork mode, \`-timeout=1\`, \`-rss_limit_mb=2048\`):
- \`fuzz_state\` parses arbitrary bytes as a state document and applies it
  through \`initFromDOMElement\` to a Camera, a ManipulatedFrame, a
  ManipulatedCameraFrame, a KeyFrameInterpolator and a shown viewer, then
  paints, interpolates, draws the paths and saves again.
- \`fuzz_feedback\` reads arbitrary bytes as OpenGL feedback words (given
  raw to the parser, or first limited to the values OpenGL can write) and
  runs them through parsing, back-face culling, the sort method chosen by the
  input, hidden-part removal and the EPS, PS and XFig exporters.

A crash, a sanitizer report, a leak, an input that takes more than a second or
one that exhausts memory fails the run, and the smallest such inputs are
copied to \`tests/fuzz/regressions/<target>/\`. The normal build replays the
seed corpora (\`fuzz_*_corpus\`) and each regression input
(\`fuzz_*_regression_<name>\`) as ordinary tests.

**Soak** (\`tst_soak\`, label \`soak\`): one viewer paints 20,000 frames with the
axes, grid, frame rate, text, visual hints and camera paths drawn, the
animation and two looping camera paths playing (one deleted and recorded
again every 5,000 frames), a mouse drag or wheel step every 25 to 75 frames
and the state saved every 1,000 frames. The figure is the change of resident
memory (\`/proc/self/statm\`, after the allocator has returned its free pages)
between frame 1,000 and the end; it must stay within 2 MiB, and nothing may
warn.

**File faults** (\`tst_filefaults\`): the state file and snapshots are saved
into a missing directory, a read-only directory (a read-only tmpfs when
running as root), a directory given as the file name, a full 64 KiB tmpfs, and
by a child process that dies half-way (killed by the file-size limit, or by
SIGKILL at a random moment). Each failure shows the viewer's message box, and
a file that existed before keeps its bytes.
EOF
echo "docs/reliability.md updated"
exit $status
