#!/usr/bin/env bash
# Builds the programs and opens the setup editor on a copy of the example
# record in a scratch directory; the edited record stays there.
set -euo pipefail
top=$(cd "$(dirname "$0")" && pwd)
cmake -S "$top" -B "$top/build" >/dev/null
cmake --build "$top/build" -j "$(nproc 2>/dev/null || echo 2)" >/dev/null
scratch=$(mktemp -d "${TMPDIR:-/tmp}/rollsetup.XXXXXX")
cp "$top/examples/roll.ini" "$scratch/roll.ini"
cd "$scratch"
status=0
"$top/build/setup/rollsetup" || status=$?
echo "(record in $scratch/roll.ini, exit status $status)"
exit "$status"
