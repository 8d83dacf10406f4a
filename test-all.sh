#!/usr/bin/env bash
# Installs what a fresh Debian machine lacks (when run as root), builds the
# programs twice (plain, and with AddressSanitizer + UBSan) and runs every test,
# then fuzzes the MIDI reading for a bounded time (clang's libFuzzer).
set -euo pipefail
cd "$(dirname "$0")"
jobs=$(nproc 2>/dev/null || echo 2)

# Debian packages the build and the tests need.
packages=(
  cmake g++ make libgtest-dev python3 clang-format util-linux groff-base
  qemu-system-x86 busybox-static
  python3-mido clang libclang-rt-14-dev
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' ||
    missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "missing packages: ${missing[*]} (run this script as root to install them)" >&2
    exit 1
  fi
  echo "installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q
  apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# Whatever the emulated-PC test needs beyond packages (a kernel image).
if [ -f tests/emulated-pc/prepare.sh ]; then
  bash tests/emulated-pc/prepare.sh
fi

echo "== format"
git ls-files '*.cc' '*.h' | xargs -r clang-format --dry-run -Werror

echo "== build"
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$jobs"
echo "== tests"
(cd build && ctest --output-on-failure -j "$jobs")

echo "== build with AddressSanitizer and UBSan"
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DSANITIZE=ON
cmake --build build-asan -j "$jobs"
echo "== tests with sanitizers"
(cd build-asan && ctest --output-on-failure -j "$jobs" -LE emulated)

echo "== fuzz the MIDI reading and the fit (libFuzzer, ASan, UBSan)"
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=Debug -DFUZZ=ON
cmake --build build-fuzz -j "$jobs" --target midi_fuzz
(cd build-fuzz && ctest --output-on-failure -L fuzz)
