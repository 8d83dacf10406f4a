#!/usr/bin/env bash
# Draws docs/plan-strip.png: the first page of the PDF that "rollini plan
# --pdf" lays out for examples/odetojoy.mid on a 15-note music-box strip, as
# the README shows it (41 mm paper, tracks 2 mm apart from 6.5 mm, 1.6 mm
# holes, 2 mm an increment, a leader of 30 mm and a trailer of 15 mm), on A4,
# rendered by pdftoppm at 72 dpi. Needs a build (default: build/) and
# pdftoppm (Debian's poppler-utils).
#
#   docs/plan-pages.sh [BUILD-DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
rollini=$(pwd)/$build/rollini/rollini
if [ ! -x "$rollini" ]; then
  echo "plan-pages.sh: no $rollini; build first (cmake -S . -B $build && cmake --build $build)" >&2
  exit 1
fi
command -v pdftoppm >/dev/null || {
  echo "plan-pages.sh: pdftoppm is missing (apt-get install poppler-utils)" >&2
  exit 1
}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir "$tmp/examples"
cp examples/odetojoy.mid "$tmp/examples/"
(
  cd "$tmp"
  "$rollini" calibrate strip.ini --carriage 100,1 --roller 100,2 --hole 1.6 \
    --paper-width 41 --leader 30 --trailer 15 >/dev/null
  "$rollini" new strip.ini --scale musicbox15 --distances 6.5mm,2mm >/dev/null
  "$rollini" set strip.ini rollersteps=2mm incrementtime=20mm/s >/dev/null
  "$rollini" plan examples/odetojoy.mid strip.ini --transpose 19 --fold --pdf strip.pdf >/dev/null
)
pdftoppm -r 72 -png -f 1 -l 1 -singlefile "$tmp/strip.pdf" docs/plan-strip
echo "docs/plan-strip.png written"
