#!/bin/bash
# Draws a timing diagram of the motor test: steptest-sim runs the six tests
# with its answers and keys on a pipe (one key every 0.1 s) and writes a VCD,
# which waveforms.py (beside this script) turns into a gnuplot picture of
# each test's first steps. Needs python3 and gnuplot (Debian's gnuplot-nox).
#
#   plot-waveforms.sh [STEPTEST-SIM [FOLDER]]
#
# In the source tree (docs/plot-waveforms.sh) it runs build/'s steptest-sim
# and rewrites docs/steptest-waveforms.png and docs/steptest-waveforms.vcd;
# installed (/usr/share/rollpunch/plot-waveforms.sh) it runs the
# steptest-sim on the PATH and writes steptest-waveforms.png and
# steptest-waveforms.vcd into the current folder. STEPTEST-SIM and FOLDER
# name others.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
if [ -d "$here/../tests/lib/rolltest" ]; then
  pylib=$here/../tests/lib # the source tree
  sim=${1:-$here/../build/steptest/steptest-sim}
  out=${2:-$here}
else
  pylib=$here # installed, the Python beside it
  sim=${1:-steptest-sim}
  out=${2:-.}
fi
if ! command -v "$sim" >/dev/null; then
  echo "plot-waveforms.sh: no $sim (build first, or name a steptest-sim)" >&2
  exit 1
fi
command -v gnuplot >/dev/null || {
  echo "plot-waveforms.sh: gnuplot is missing (apt-get install gnuplot-nox)" >&2
  exit 1
}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

carriage=12000 # ticks: 10 ms full steps, 5 ms half steps
roller=8000
{
  printf '%d\n%d\n' "$carriage" "$roller"
  for _ in 1 2 3 4 5 6; do
    sleep 0.1
    printf k
  done
} | "$sim" --vcd "$tmp/run.vcd" >/dev/null 2>"$tmp/stderr" || {
  cat "$tmp/stderr" >&2
  exit 1
}
cp "$tmp/run.vcd" "$out/steptest-waveforms.vcd"
PYTHONPATH=$pylib python3 "$here/waveforms.py" "$tmp/run.vcd" "$carriage" "$roller" \
  "$tmp/waves.dat" "$out/steptest-waveforms.png" >"$tmp/waves.gp"
gnuplot "$tmp/waves.gp"
echo "$out/steptest-waveforms.png and $out/steptest-waveforms.vcd written"
