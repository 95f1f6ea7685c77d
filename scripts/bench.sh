#!/usr/bin/env bash
# Builds the release configuration with the benchmarks in a folder of its own (build/bench)
# and runs every benchmark in bench/. Arguments go to each benchmark program
# (for example --benchmark_filter=Codec).
#
#   JOBS=N         parallel compile jobs (default: the number of processors)
#   BUILD_DIR=DIR  the benchmark build (default build/bench)
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
BUILD_DIR=${BUILD_DIR:-build/bench}
JOBS=${JOBS:-$(nproc)}
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKELVOR_BUILD_TESTS=OFF \
  -DKELVOR_BUILD_BENCH=ON
cmake --build "$BUILD_DIR" -j "$JOBS"
for b in "$BUILD_DIR"/bench/bench_*; do
  [ -x "$b" ] || continue
  echo "== $(basename "$b")"
  "$b" "$@"
done
