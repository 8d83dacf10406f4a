#!/usr/bin/env bash
# Draws docs/steptest-waveforms.png: steptest-sim runs the six tests with
# its answers and keys on a pipe (one key every 0.1 s) and writes a VCD,
# which docs/waveforms.py turns into a gnuplot timing diagram of each test's
# first steps. Needs a build (default: build/) and gnuplot (Debian's
# gnuplot-nox).
#
#   docs/plot-waveforms.sh [BUILD-DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
sim=$build/steptest/sim/steptest-sim
if [ ! -x "$sim" ]; then
  echo "plot-waveforms.sh: no $sim; build first (cmake -S . -B $build && cmake --build $build)" >&2
  exit 1
fi
command -v gnuplot >/dev/null || {
  echo "plot-waveforms.sh: gnuplot is missing (apt-get install gnuplot-nox)" >&2
  exit 1
}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

carriage=12000  # ticks: 10 ms full steps, 5 ms half steps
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
cp "$tmp/run.vcd" docs/steptest-waveforms.vcd
PYTHONPATH=tests/lib python3 docs/waveforms.py "$tmp/run.vcd" "$carriage" "$roller" "$tmp/waves.dat" \
  docs/steptest-waveforms.png >"$tmp/waves.gp"
gnuplot "$tmp/waves.gp"
echo "docs/steptest-waveforms.png and docs/steptest-waveforms.vcd written"
