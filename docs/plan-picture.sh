#!/usr/bin/env bash
# Draws docs/plan-odetojoy.png: the roll that "rollini plan" plans for
# examples/odetojoy.mid on examples/roll.ini, as the README shows it (an
# octave down, folded, too close under 3 increments, real size with step sizes
# of 0.0282 mm across and 0.03 mm along), written as SVG and rendered by
# rsvg-convert. Needs a build (default: build/) and rsvg-convert (Debian's
# librsvg2-bin).
#
#   docs/plan-picture.sh [BUILD-DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
rollini=$build/rollini/rollini
if [ ! -x "$rollini" ]; then
  echo "plan-picture.sh: no $rollini; build first (cmake -S . -B $build && cmake --build $build)" >&2
  exit 1
fi
command -v rsvg-convert >/dev/null || {
  echo "plan-picture.sh: rsvg-convert is missing (apt-get install librsvg2-bin)" >&2
  exit 1
}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# Status 1: the plan has findings, which the picture shows.
status=0
"$rollini" plan examples/odetojoy.mid examples/roll.ini --transpose -12 --fold \
  --min-repeat 3 --mm 0.0282,0.03 --svg "$tmp/plan.svg" >/dev/null || status=$?
if [ "$status" -gt 1 ]; then
  exit "$status"
fi
rsvg-convert --width 900 --background-color white -o docs/plan-odetojoy.png "$tmp/plan.svg"
echo "docs/plan-odetojoy.png written"
