#!/usr/bin/env bash
# The program starts in a copy of the runnable folder, paints its main window, stops, and has
# written its settings on the way out. Arguments: the program, the runnable folder.
set -euo pipefail
program=$1
run_dir=$2
scratch=$(mktemp -d "${TMPDIR:-/tmp}/kelvor-program-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
cp "$program" "$run_dir/Ecr.lng" "$scratch/"
cp -r "$run_dir/Data" "$scratch/"
printf '[Config]\nConnMode=0\nRemoteHost=ttyKelvorNone\nRemotePort=9600\nMachineType=3\n' \
  >"$scratch/Config.ini"
out=$(TMPDIR="$scratch" KELVOR_QUIT_WHEN_SHOWN=1 "$scratch/$(basename "$program")" 2>&1) || {
  echo "$out"
  echo "program_start: the program failed"
  exit 1
}
echo "$out"
grep -q 'first paint after .* idle after' <<<"$out"
for key in ConnMode RemoteHost RemotePort MachineType CheckInterval; do
  grep -q "^$key=" "$scratch/Config.ini" || { echo "program_start: $key not written"; exit 1; }
done
grep -q '^MachineType=3' "$scratch/Config.ini"
# The working folder of the run is left in place, with the MRX5 template's data in it.
ls "$scratch"/[0-9]*/db.sqlite >/dev/null
# A write past the file-size limit fails with its message; the signal the system sends for it
# does not end the program (128 + SIGXFSZ).
status=0
limited=$(TMPDIR="$scratch" bash -c 'ulimit -f 1; KELVOR_QUIT_WHEN_SHOWN=1 "$0"' \
  "$scratch/$(basename "$program")" 2>&1) || status=$?
if [ "$status" -eq 153 ]; then
  echo "$limited"
  echo "program_start: a file-size limit killed the program"
  exit 1
fi
grep -q 'File too large' <<<"$limited" || { echo "$limited"; echo "program_start: no EFBIG message"; exit 1; }
echo "program_start: ok"
