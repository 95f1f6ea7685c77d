#!/usr/bin/env bash
# Builds the libFuzzer targets with clang 14 in build/fuzz and runs a campaign:
#   scripts/fuzz.sh [target|all] [seconds]      (defaults: all, 120 seconds per target)
# Each target starts from its committed seeds (fuzz/corpus/<target>), the seeds the engine
# writes (build/fuzz/seeds/<target>), inputs made at its size cap (build/fuzz/cap-seeds/
# <target>) and every past finding (fuzz/regressions/<target>), and may grow an input up to
# that cap (-max_len, as kelvor_fuzz_cap_seeds --max-len gives it); what it learns is kept in
# build/fuzz/work/<target>. Crashes, time-outs and out-of-memory
# inputs go to build/fuzz/findings/<target>/; the log of each run is
# build/fuzz/logs/<target>.log. Copy a finding into fuzz/regressions/<target>/ once it is
# understood, so CI replays it for ever.
# Environment: JOBS (build jobs, default 4), FUZZ_OPTIONS (more libFuzzer options, e.g.
# "-fork=2 -ignore_crashes=1" to carry on past known findings).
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
  echo "== $t: ${SECONDS_PER_TARGET} s, inputs up to ${max_len} bytes, log in $BUILD_DIR/logs/$t.log"
  status=0
  # ASan keeps up to 256 MB of freed memory in quarantine by default, which the RSS limit
  # would count against the target: a target that frees 1 MB a run was stopped after a few
  # hundred runs. A small quarantine still catches a use after a recent free.
  # shellcheck disable=SC2086
  ASAN_OPTIONS=detect_leaks=1:quarantine_size_mb=16 UBSAN_OPTIONS=print_stacktrace=1 \
    "$BUILD_DIR/fuzz/fuzz_$t" -max_total_time="$SECONDS_PER_TARGET" -max_len="$max_len" \
    -rss_limit_mb=256 -malloc_limit_mb=256 -timeout=1 -print_final_stats=1 \
    -artifact_prefix="$findings/" ${FUZZ_OPTIONS:-} \
    "$work" "fuzz/corpus/$t" "$BUILD_DIR/seeds/$t" "$BUILD_DIR/cap-seeds/$t" "fuzz/regressions/$t" \
    >"$BUILD_DIR/logs/$t.log" 2>&1 || status=$?
  grep -E '^#[0-9]+.*(DONE|cov:)' "$BUILD_DIR/logs/$t.log" | tail -1 || true
  grep -E '^stat::' "$BUILD_DIR/logs/$t.log" || true
  if [ "$status" -ne 0 ]; then
    echo "   FOUND something (exit $status): see $findings/ and the log"
  fi
done
