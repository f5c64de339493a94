#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, ASan and UBSan) and fuzzes each one for
# a bounded time under a private Xvfb:
#   fuzz_state     state documents applied to a camera, frames, a key-frame
#                  interpolator and a shown viewer
#   fuzz_feedback  feedback buffers through the vectorial renderer's stages
#   fuzz_events    mouse, key, timer and API operations on a shown viewer
# Each target first replays its regression inputs (tests/fuzz/regressions/
# <target>/), then fuzzes from its seed corpus (tests/fuzz/corpus/<target>/)
# in libFuzzer's fork mode, which keeps going after a failure so that one run
# reports them all. Every input that takes more than a second (-timeout=1;
# two for fuzz_events, whose every input shows a new viewer with a new GL
# context: 100-400 ms under ASan on an idle machine, up to 700 ms for the
# worst inputs), crashes, trips a sanitizer, leaks or runs out of memory fails the run; a few
# of those inputs (the smallest of each kind) are copied into the regression
# directory, where the normal build replays them as tests.
#
# Usage: scripts/fuzz.sh [seconds per target] [target...]
# Environment: KORVANE_FUZZ_BUILD_DIR (default build-fuzz), KORVANE_FUZZ_JOBS
# (parallel fuzzing processes per target, default a third of the cores, 1 to
# 4). On a machine with fewer cores than two per target the targets fuzz one
# after the other, so that a timeout means a slow input, not a crowded CPU.
# Prints one line per target: "fuzz_<name>: N runs, C crashes, L leaks".
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
bash scripts/deps.sh clang libclang-rt-14-dev
source scripts/common.sh

TIME=${1:-60}
shift || true
TARGETS=("$@")
[ ${#TARGETS[@]} -gt 0 ] || TARGETS=(fuzz_state fuzz_feedback fuzz_events)
cores=$(nproc)
jobs=$((cores / 3))
[ "$jobs" -ge 1 ] || jobs=1
[ "$jobs" -le 4 ] || jobs=4
JOBS=${KORVANE_FUZZ_JOBS:-$jobs}
BUILD=${KORVANE_FUZZ_BUILD_DIR:-build-fuzz}

CC=clang CXX=clang++ korvane_configure "$BUILD" -DKORVANE_FUZZ=ON -DKORVANE_BUILD_TESTS=OFF \
  -DKORVANE_BUILD_EXAMPLES=OFF -DKORVANE_BUILD_BENCH=OFF >/dev/null
korvane_build "$BUILD" "${TARGETS[@]}"
BUILD_DIR=$(cd "$BUILD" && pwd)

korvane_gl_env
# One rasterizer thread per process: the fuzzing processes run side by side.
export LP_NUM_THREADS=1
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:allocator_may_return_null=1"
export LSAN_OPTIONS="suppressions=$ROOT/tests/sanitizer/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:suppressions=$ROOT/tests/sanitizer/ubsan.supp"

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"; kill "${KORVANE_XVFB_PID:-}" 2>/dev/null || true' EXIT

# Options of each target: input size bound, dictionary, silenced stdout (the
# renderer's diagnostics).
options_for() {
  case "$1" in
    fuzz_state) echo "-max_len=8192 -dict=$ROOT/tests/fuzz/state.dict" ;;
    fuzz_feedback) echo "-max_len=4096 -close_fd_mask=1" ;;
    fuzz_events) echo "-max_len=512 -dict=$ROOT/tests/fuzz/events.dict" ;;
  esac
}

fuzz_target() {
  local name=$1
  local bin="$BUILD_DIR/tests/fuzz/$name"
  local work="$WORK/$name"
  local regressions="$ROOT/tests/fuzz/regressions/$name"
  local limit=1
  [ "$name" != fuzz_events ] || limit=2
  local common=(-timeout="$limit" -rss_limit_mb=2048 -malloc_limit_mb=2048)
  mkdir -p "$work/corpus" "$work/artifacts" "$regressions"
  # shellcheck disable=SC2046
  local extra=($(options_for "$name"))

  # Inputs that once failed must pass now.
  local failed_regressions=0
  local input
  for input in "$regressions"/*; do
    [ -f "$input" ] || continue
    if ! "$bin" "${common[@]}" "${extra[@]}" "$input" >"$work/regression.log" 2>&1; then
      failed_regressions=$((failed_regressions + 1))
      echo "$name: regression input still fails: ${input#"$ROOT"/}" >&2
      grep -E 'ERROR|SUMMARY|runtime error' "$work/regression.log" | head -n 5 >&2 || true
    fi
  done

  "$bin" "${common[@]}" "${extra[@]}" -fork="$JOBS" -ignore_crashes=1 -ignore_timeouts=1 \
    -ignore_ooms=1 -max_total_time="$TIME" -artifact_prefix="$work/artifacts/" \
    "$work/corpus" "$ROOT/tests/fuzz/corpus/$name" >"$work/log" 2>&1 || true

  # A crash that a plain replay of its input does not reproduce comes from
  # the fuzzing run's surroundings (seen: LeakSanitizer's tracer crashing at
  # a child's exit on a loaded machine, on the empty input), not from the
  # input: it is reported and dropped. A reproducible one stays.
  local file
  for file in "$work"/artifacts/crash-*; do
    [ -f "$file" ] || continue
    if "$bin" "${common[@]}" "${extra[@]}" "$file" >"$work/replay.log" 2>&1; then
      echo "$name: $(basename "$file") did not reproduce on replay; not counted" >&2
      rm -f "$file"
    fi
  done

  local runs crashes leaks timeouts ooms
  runs=$(grep -Eo '^#[0-9]+' "$work/log" | tail -n1 | tr -d '#')
  crashes=$(find "$work/artifacts" -name 'crash-*' | wc -l)
  leaks=$(find "$work/artifacts" -name 'leak-*' | wc -l)
  timeouts=$(find "$work/artifacts" -name 'timeout-*' | wc -l)
  ooms=$(find "$work/artifacts" -name 'oom-*' | wc -l)

  # Keep the three smallest inputs of each kind as regression inputs.
  local kind
  for kind in crash leak timeout oom; do
    find "$work/artifacts" -name "$kind-*" -printf '%s %p\n' | sort -n | head -n 3 |
      while read -r _ file; do
        cp "$file" "$regressions/"
        echo "$name: new regression input tests/fuzz/regressions/$name/$(basename "$file")" >&2
      done
  done
  if [ $((crashes + leaks + timeouts + ooms)) -gt 0 ]; then
    grep -E '^(==[0-9]+== ?ERROR|SUMMARY|.*runtime error|fuzz_[a-z]+: [a-z])' "$work/log" | sort | uniq -c |
      sort -rn | head -n 10 >&2 || true
  fi

  local total_crashes=$((crashes + timeouts + ooms + failed_regressions))
  local line="$name: ${runs:-0} runs, $total_crashes crashes, $leaks leaks"
  if [ $((timeouts + ooms + failed_regressions)) -gt 0 ]; then
    line="$line ($timeouts timeouts, $ooms out of memory, $failed_regressions old regressions)"
  fi
  echo "$line" >"$work/summary"
  [ $((total_crashes + leaks)) -eq 0 ]
}

status=0
if [ "$cores" -ge $((2 * ${#TARGETS[@]})) ]; then
  pids=()
  for target in "${TARGETS[@]}"; do
    fuzz_target "$target" &
    pids+=($!)
  done
  for pid in "${pids[@]}"; do
    wait "$pid" || status=1
  done
else
  for target in "${TARGETS[@]}"; do
    fuzz_target "$target" || status=1
  done
fi
for target in "${TARGETS[@]}"; do
  cat "$WORK/$target/summary" 2>/dev/null || { echo "$target: did not run"; status=1; }
done
exit $status
