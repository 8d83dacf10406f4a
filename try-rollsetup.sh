#!/usr/bin/env bash
# Builds the setup editor and opens it on a copy of the example record in a
# scratch directory; the edited record stays there.
set -euo pipefail
top=$(cd "$(dirname "$0")" && pwd)

# What configuring and building the programs needs (the tests, which need
# GoogleTest and Python too, are left out): a command and its package.
missing=()
for need in cmake:cmake g++:g++ make:make; do
  command -v "${need%%:*}" >/dev/null 2>&1 || missing+=("${need#*:}")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "try-rollsetup.sh: missing ${missing[*]}; install with: sudo apt-get install ${missing[*]}" >&2
  exit 1
fi

echo "== building rollsetup in $top/build"
# A build/ made here has no tests; one configured before keeps its choice.
testing=()
[ -f "$top/build/CMakeCache.txt" ] || testing=(-DBUILD_TESTING=OFF)
cmake -S "$top" -B "$top/build" "${testing[@]}"
cmake --build "$top/build" -j "$(nproc 2>/dev/null || echo 2)" --target rollsetup
scratch=$(mktemp -d "${TMPDIR:-/tmp}/rollsetup.XXXXXX")
cp "$top/examples/roll.ini" "$scratch/roll.ini"
cd "$scratch"
status=0
"$top/build/rollsetup/rollsetup" || status=$?
echo "(record in $scratch/roll.ini, exit status $status)"
exit "$status"
