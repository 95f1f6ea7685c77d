#!/usr/bin/env bash
# Builds the libFuzzer targets with clang 14 in build/fuzz and runs a campaign:
#   scripts/fuzz.sh [target|all] [seconds]      (defaults: all, 120 seconds per target)
# Each target starts from its committed seeds (fuzz/corpus/<target>), the seeds the engine
# writes (build/fuzz/seeds/<target>) and every past finding (fuzz/regressions/<target>), and
# may grow an input up to its size cap (-max_len, as kelvor_fuzz_cap_seeds --max-len gives
# it); what it learns is kept in build/fuzz/work/<target>. The inputs made at the caps
# (build/fuzz/cap-seeds/<target>) are judged by the CTest replay; FUZZ_CAPS=1 starts from them
# too (the workbooks' then take about 40 s to load before the fuzzing starts). Each input is held to the limits the CTest replay applies
# (fuzz/CMakeLists.txt): the heap it makes the program hold at once, counted by the
# allocator's hooks, no single allocation over 256 MB, and a time-out of the rule's second
# times the measured slowdown of the target's parser in this build. Crashes, time-outs and
# out-of-memory inputs go to build/fuzz/findings/<target>/; the log of each run is
# build/fuzz/logs/<target>.log. Copy a finding into fuzz/regressions/<target>/ once it is
# understood, so CI replays it for ever.
# Environment: JOBS (build jobs, default 4), FUZZ_OPTIONS (more libFuzzer options, e.g.
# "-fork=2 -ignore_crashes=1" to carry on past known findings), RSS_BACKSTOP_MB (the resident
# size at which libFuzzer stops a run whatever the heap count says, default 2048: ASan's
# shadow and libFuzzer's copies of inputs at the caps count there).
set -euo pipefail
cd "$(dirname "$0")/.."

TARGET=${1:-all}
SECONDS_PER_TARGET=${2:-120}
BUILD_DIR=build/fuzz
JOBS=${JOBS:-4}

if ! command -v clang++-14 >/dev/null || ! ls /usr/lib/llvm-14/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a >/dev/null 2>&1; then
  SUDO=$([ "$(id -u)" -eq 0 ] || echo sudo)
  $SUDO apt-get install -y --no-install-recommends clang-14 libclang-rt-14-dev
fi

cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=clang++-14 \
  -DKELVOR_BUILD_FUZZ=ON -DKELVOR_BUILD_TESTS=OFF >/dev/null
cmake --build "$BUILD_DIR" -j "$JOBS" --target fuzz_all
rm -rf "$BUILD_DIR/seeds" "$BUILD_DIR/cap-seeds"
"$BUILD_DIR/fuzz/kelvor_fuzz_seeds" "$BUILD_DIR/seeds"
ASAN_OPTIONS=detect_leaks=0 "$BUILD_DIR/fuzz/kelvor_fuzz_cap_seeds" "$BUILD_DIR/cap-seeds"
max_len_of() {
  ASAN_OPTIONS=detect_leaks=0 "$BUILD_DIR/fuzz/kelvor_fuzz_cap_seeds" --max-len | awk -v t="$1" '$1 == t { print $2 }'
}

# The replay's limits, read where CTest takes them from.
replay_setting() {
  sed -n "/^ *set($1\b/,/)/p" fuzz/CMakeLists.txt | tr -d '\n' | sed "s/^ *set($1//; s/).*//"
}
MAX_HEAP_MB=$(replay_setting KELVOR_REPLAY_MAX_HEAP_MB | xargs)
DEFAULT_SLOWDOWN=$(replay_setting KELVOR_REPLAY_DEFAULT_SLOWDOWN | xargs)
slowdown_of() {
  local s
  s=$(replay_setting KELVOR_REPLAY_SLOWDOWN | tr ' ' '\n' | sed -n "s/^$1=//p")
  echo "${s:-$DEFAULT_SLOWDOWN}"
}
# The replay's slowdowns are measured on the sanitizer build in processor time; this build
# also traces coverage and comparisons, and a campaign's time-out is wall time on a machine
# that may be busy: the slowest workbook at its cap took 23 s here against 11 s of processor
# time in the replay (load about 13), so three times the replay's limit leaves a margin.
FUZZ_BUILD_FACTOR=3

if [ "$TARGET" = all ]; then
  TARGETS=$(sed -n '/^set(KELVOR_FUZZ_TARGETS/,/)/p' fuzz/CMakeLists.txt |
            sed 's/^set(KELVOR_FUZZ_TARGETS//; s/)//' | xargs)
else
  TARGETS=$TARGET
fi

for t in $TARGETS; do
  work="$BUILD_DIR/work/$t" findings="$BUILD_DIR/findings/$t"
  mkdir -p "$work" "$findings" "$BUILD_DIR/logs" "fuzz/corpus/$t" "fuzz/regressions/$t"
  max_len=$(max_len_of "$t")
  caps=$([ "${FUZZ_CAPS:-0}" = 1 ] && echo "$BUILD_DIR/cap-seeds/$t" || true)
  timeout=$(($(slowdown_of "$t") * FUZZ_BUILD_FACTOR))
  echo "== $t: ${SECONDS_PER_TARGET} s, inputs up to ${max_len} bytes, ${MAX_HEAP_MB} MB held at once, ${timeout} s an input, log in $BUILD_DIR/logs/$t.log"
  status=0
  # ASan keeps up to 256 MB of freed memory in quarantine by default, which the resident size
  # would count against the target: a target that frees 1 MB a run was stopped after a few
  # hundred runs. A small quarantine still catches a use after a recent free.
  # shellcheck disable=SC2086
  KELVOR_FUZZ_MAX_HEAP_MB=$MAX_HEAP_MB \
  ASAN_OPTIONS=detect_leaks=1:quarantine_size_mb=16:allocator_may_return_null=0:max_allocation_size_mb=256 \
  UBSAN_OPTIONS=print_stacktrace=1 \
    "$BUILD_DIR/fuzz/fuzz_$t" -max_total_time="$SECONDS_PER_TARGET" -max_len="$max_len" \
    -rss_limit_mb="${RSS_BACKSTOP_MB:-2048}" -malloc_limit_mb=256 -timeout="$timeout" \
    -print_final_stats=1 -artifact_prefix="$findings/" ${FUZZ_OPTIONS:-} \
    "$work" "fuzz/corpus/$t" "$BUILD_DIR/seeds/$t" ${caps:+"$caps"} "fuzz/regressions/$t" \
    >"$BUILD_DIR/logs/$t.log" 2>&1 || status=$?
  grep -E '^#[0-9]+.*(DONE|cov:)' "$BUILD_DIR/logs/$t.log" | tail -1 || true
  grep -E '^stat::' "$BUILD_DIR/logs/$t.log" || true
  if [ "$status" -ne 0 ]; then
    echo "   FOUND something (exit $status): see $findings/ and the log"
  fi
done
