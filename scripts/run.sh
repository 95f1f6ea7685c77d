#!/usr/bin/env bash
# Installs the Debian packages that are missing, builds the release configuration and starts
# Kelvor Manager on the template of the configured machine type.
#
#   bash scripts/run.sh               the program in build/release/run (its settings and log
#                                     beside it)
#   bash scripts/run.sh --simulator   also starts the register simulator on loopback and runs
#                                     a copy of the program in a scratch folder whose settings
#                                     point at the simulator (removed again at the end); your
#                                     own settings stay as they are. Options after --simulator go to the simulator
#                                     (e.g. --model 5 --fiscal-code KLV12345678).
#
#   RELEASE_DIR=DIR  the release build (default build/release)
#   JOBS=N           parallel compile jobs (default: the number of processors)
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

RELEASE_DIR=${RELEASE_DIR:-build/release}
JOBS=${JOBS:-$(nproc)}
cmake -S . -B "$RELEASE_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKELVOR_BUILD_TESTS=OFF
cmake --build "$RELEASE_DIR" -j "$JOBS" --target kelvor-manager ecrsim
RUN_DIR="$RELEASE_DIR/run"

if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}${QT_QPA_PLATFORM:-}" ]; then
  echo "run.sh: no desktop session (DISPLAY and WAYLAND_DISPLAY are empty); built $RUN_DIR/kelvor-manager" >&2
  exit 1
fi

if [ "${1:-}" != "--simulator" ]; then
  exec "$RUN_DIR/kelvor-manager"
fi
shift

# The model the simulator plays decides the machine type the copy is set to.
model=2
args=("$@")
for ((i = 0; i < ${#args[@]}; i++)); do
  if [ "${args[$i]}" = "--model" ] && [ $((i + 1)) -lt ${#args[@]} ]; then model=${args[$((i + 1))]}; fi
done
case "$model" in
  1) machine_type=0 ;; 2) machine_type=1 ;; 3) machine_type=2 ;; 5) machine_type=3 ;;
  *) echo "run.sh: --model must be 1, 2, 3 or 5" >&2; exit 2 ;;
esac

scratch=$(mktemp -d "${TMPDIR:-/tmp}/kelvor-simulator-XXXXXX")
# The program, its language file and templates; not the settings or the log of the build's copy.
cp "$RUN_DIR/kelvor-manager" "$RUN_DIR/Ecr.lng" "$scratch/"
cp -r "$RUN_DIR/Data" "$scratch/"

"$RELEASE_DIR/tools/ecrsim/ecrsim" --tcp 127.0.0.1:0 "$@" >"$scratch/ecrsim.out" 2>&1 &
sim_pid=$!
trap 'kill "$sim_pid" 2>/dev/null || true; wait "$sim_pid" 2>/dev/null || true; rm -rf "$scratch"' EXIT
port=""
for _ in $(seq 1 100); do
  port=$(sed -n 's/^ecrsim: listening on 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$scratch/ecrsim.out")
  [ -n "$port" ] && break
  if ! kill -0 "$sim_pid" 2>/dev/null; then cat "$scratch/ecrsim.out" >&2; exit 1; fi
  sleep 0.1
done
if [ -z "$port" ]; then echo "run.sh: the simulator did not start" >&2; exit 1; fi

cat >"$scratch/Config.ini" <<INI
[Config]
ConnMode=1
RemoteHost=127.0.0.1
RemotePort=$port
MachineType=$machine_type
CheckInterval=1000
INI
echo "run.sh: simulator (model $model) on 127.0.0.1:$port; program copy in $scratch"
"$scratch/kelvor-manager"
