#!/usr/bin/env bash
# Start-up of Kelvor Manager on the release build with the MRX5 template (10,000 PLU slots,
# 1,000 customers): the time from the program's exec to the first paint of its main window
# and to the first moment it is idle (every pending event handled), and its peak resident size
# then. The program runs in a scratch copy of the runnable folder (its own settings),
# offscreen unless PLATFORM is set, RUNS times (default 5). PLUS=n fills the template's PLU
# table with n PLUs first (the table's slots grow to n when n is over 10,000), so that the PLU
# page the window opens on shows them.
#
#   bash scripts/bench-startup.sh
#   RUNS=10 PLATFORM=xcb bash scripts/bench-startup.sh
#   PLUS=65535 bash scripts/bench-startup.sh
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
PLUS=${PLUS:-0}
if [ "$PLUS" -gt 0 ]; then
  # A data file is its parameter and logo chunks (0xAA, a tag, a 32-bit big-endian length,
  # the bytes), then the SQLite database.
  python3 - "$scratch/Data/db_MRX5.Qendal" "$PLUS" <<'PY'
import os, sqlite3, struct, sys
path, count = sys.argv[1], int(sys.argv[2])
data = open(path, 'rb').read()
pos = 0
while pos + 6 <= len(data) and data[pos] == 0xAA and data[pos + 1] in (0x55, 0x66, 0x67, 0x68, 0x69):
    pos += 6 + struct.unpack('>I', data[pos + 2:pos + 6])[0]
work = path + '.sqlite'
with open(work, 'wb') as f:
    f.write(data[pos:])
con = sqlite3.connect(work)
con.executemany(
    'INSERT INTO PLU (id, ccName, unitPrice, Stock, depIdx, Barcode, groupIdx, TaxID, '
    'changeprice, numinput, noteprint, Status, PrintMode) VALUES (?,?,?,?,?,?,?,?,?,?,?,0,?)',
    [(i, 'ΕΙΔΟΣ %d' % i, i % 100 + 0.5, i % 50, 1 + i % 8, '%013d' % (5200000000000 + i),
      1 + i % 10, 1 + i % 5, i % 2, 0, 0, i % 2) for i in range(1, count + 1)])
if count > 10000:
    con.execute('UPDATE Config SET PLUCount = ?', (count,))
con.commit()
con.close()
with open(path, 'wb') as f:
    f.write(data[:pos] + open(work, 'rb').read())
os.remove(work)
PY
fi
printf '[Config]\nConnMode=0\nRemoteHost=ttyKelvorNone\nRemotePort=9600\nMachineType=3\n' \
  >"$scratch/Config.ini"

export QT_QPA_PLATFORM=${PLATFORM:-offscreen}
export TMPDIR="$scratch"
# Each run is started through a launcher that notes the clock right before its exec, so the
# program's figures count from exec (the process start), not from main().
for _ in $(seq 1 "$RUNS"); do
  line=$(KELVOR_QUIT_WHEN_SHOWN=1 python3 -c '
import os, sys, time
os.environ["KELVOR_EXEC_NS"] = str(time.time_ns())
os.execv(sys.argv[1], sys.argv[1:])' "$scratch/kelvor-manager" 2>&1 | grep 'first paint') || {
    echo "bench-startup: the program did not report its start" >&2
    exit 1
  }
  echo "$line"
done
