#!/usr/bin/env bash
# Start-up of Kelvor Manager: the time from the program's start to its shown main window,
# and its peak resident size, on the release build with the MRX5 template (10,000 PLU slots,
# 1,000 customers). The program runs in a scratch copy of the runnable folder (its own
# settings), offscreen unless PLATFORM is set, RUNS times (default 5).
#
#   bash scripts/bench-startup.sh
#   RUNS=10 PLATFORM=xcb bash scripts/bench-startup.sh
set -euo pipefail
cd "$(dirname "$0")/.."

RELEASE_DIR=${RELEASE_DIR:-build/release}
JOBS=${JOBS:-$(nproc)}
RUNS=${RUNS:-5}
cmake -S . -B "$RELEASE_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$RELEASE_DIR" -j "$JOBS" --target kelvor-manager >/dev/null

scratch=$(mktemp -d "${TMPDIR:-/tmp}/kelvor-startup-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
cp "$RELEASE_DIR/run/kelvor-manager" "$RELEASE_DIR/run/Ecr.lng" "$scratch/"
cp -r "$RELEASE_DIR/run/Data" "$scratch/"
# MRX5, and a serial line that does not exist, so that detection finds nothing at once.
printf '[Config]\nConnMode=0\nRemoteHost=ttyKelvorNone\nRemotePort=9600\nMachineType=3\n' \
  >"$scratch/Config.ini"

export QT_QPA_PLATFORM=${PLATFORM:-offscreen}
export TMPDIR="$scratch"
# Each run: the program's own figure (from main() to the shown window), and the wall time of
# the whole run (process start, start-up, shutdown) as an upper bound.
for _ in $(seq 1 "$RUNS"); do
  t0=$(date +%s%N)
  line=$(KELVOR_QUIT_WHEN_SHOWN=1 "$scratch/kelvor-manager" 2>&1 | grep 'main window shown') || {
    echo "bench-startup: the program did not report its start" >&2
    exit 1
  }
  t1=$(date +%s%N)
  echo "$line; whole run $(((t1 - t0) / 1000000)) ms"
done
