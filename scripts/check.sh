#!/usr/bin/env bash
# Installs what is missing, builds with AddressSanitizer and UndefinedBehaviorSanitizer and
# runs every test, then builds the release configuration (the engine, the tools and the
# benchmarks; the tests run in the sanitizer build only). Both builds treat a compiler warning
# in our code as an error. Exits non-zero when a build or a test fails.
#
#   JOBS=N         parallel compile and test jobs (default: the number of processors)
#   BUILD_DIR=DIR  the sanitizer build (default build/check)
#   RELEASE_DIR=DIR the release build (default build/release)
#   SKIP_RELEASE=1 only the sanitizer build and the tests
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

BUILD_DIR=${BUILD_DIR:-build/check}
RELEASE_DIR=${RELEASE_DIR:-build/release}
JOBS=${JOBS:-$(nproc)}

step() { echo "== $* ($(date +%T))"; }

step "sanitizer build in $BUILD_DIR"
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKELVOR_SANITIZE=ON \
  -DKELVOR_BUILD_TESTS=ON -DKELVOR_WERROR=ON
cmake --build "$BUILD_DIR" -j "$JOBS"

step "tests"
export QT_QPA_PLATFORM=offscreen
ctest --test-dir "$BUILD_DIR" --output-on-failure -j "$JOBS" --timeout 300

if [ "${SKIP_RELEASE:-0}" != 1 ]; then
  step "release build in $RELEASE_DIR"
  cmake -S . -B "$RELEASE_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKELVOR_SANITIZE=OFF \
    -DKELVOR_BUILD_TESTS=OFF -DKELVOR_BUILD_BENCH=ON -DKELVOR_WERROR=ON
  cmake --build "$RELEASE_DIR" -j "$JOBS"
fi
step "done"
