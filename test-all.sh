#!/usr/bin/env bash
# Installs what a fresh Debian machine lacks (when run as root), builds the
# programs twice (plain, and with AddressSanitizer + UBSan) and runs every
# test, then fuzzes the MIDI reading for a bounded time (clang's libFuzzer);
# as root it then builds the Debian package and tests it in a throw-away
# Debian root, and runs the README's commands as a new user.
#
#   sudo ./test-all.sh          # or as root, or as a user once the packages are there
#   sudo ./test-all.sh --quick  # no sanitizer build, fuzzing, emulated-PC boot or package tests
#
# Started through sudo, only the package installation and the package tests
# run as root. The rest (the emulated PC's kernel cache, the builds, the
# tests) runs as the user who typed sudo, so every file it leaves in the
# clone or in that user's caches belongs to that user. No step needs git.
set -euo pipefail
cd "$(dirname "$0")"
jobs=$(nproc 2>/dev/null || echo 2)

quick=0
for arg in "$@"; do
  case "$arg" in
  --quick) quick=1 ;;
  *)
    echo "usage: test-all.sh [--quick]" >&2
    exit 2
    ;;
  esac
done

# The steps that run as the invoking user: user_steps QUICK JOBS. Every
# configure asks for the tests, which a build/ that try-rollsetup.sh made is
# without; a run that finds no test fails.
user_steps() {
  local quick=$1 jobs=$2
  # Whatever the emulated-PC test needs beyond packages (a kernel image).
  bash tests/emulated-pc/prepare.sh

  echo "== format"
  find . \( -path './.git' -o -path './build*' -o -path './obj-*' -o -path './debian' \) -prune \
    -o -type f \( -name '*.cc' -o -name '*.h' \) -print0 |
    xargs -0 -r clang-format --dry-run -Werror

  echo "== build"
  cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON
  cmake --build build -j "$jobs"
  echo "== tests"
  if [ "$quick" = 1 ]; then
    (cd build && ctest --output-on-failure --no-tests=error -j "$jobs" -LE emulated)
    return
  fi
  (cd build && ctest --output-on-failure --no-tests=error -j "$jobs")

  echo "== build with AddressSanitizer and UBSan"
  cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DSANITIZE=ON -DBUILD_TESTING=ON
  cmake --build build-asan -j "$jobs"
  echo "== tests with sanitizers"
  (cd build-asan && ctest --output-on-failure --no-tests=error -j "$jobs" -LE emulated)

  echo "== fuzz the MIDI reading, the fit, the plan, the arrangement and the check (libFuzzer, ASan, UBSan)"
  CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=Debug -DFUZZ=ON -DBUILD_TESTING=ON
  cmake --build build-fuzz -j "$jobs" --target midi_fuzz
  (cd build-fuzz && ctest --output-on-failure --no-tests=error -L fuzz)
}

root=0
[ "$(id -u)" -eq 0 ] && root=1
package_tests=0
[ "$root" = 1 ] && [ "$quick" = 0 ] && package_tests=1

# Debian packages the build and the tests need; the package tests need more.
packages=(
  cmake g++ make libgtest-dev python3 clang-format util-linux groff-base
  qemu-system-x86 busybox-static
  python3-mido librsvg2-bin clang libclang-rt-dev
  pkg-config libcairo2-dev libfontconfig-dev poppler-utils
)
if [ "$package_tests" = 1 ]; then
  packages+=(build-essential debhelper lintian debootstrap git sudo passwd)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' ||
    missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  if [ "$root" = 0 ]; then
    echo "missing packages: ${missing[*]} (run 'sudo ./test-all.sh' to install them)" >&2
    exit 1
  fi
  echo "installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q
  apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
# The kernel cache is filled as the user, who cannot update apt's lists.
if [ "$root" = 1 ] && ! apt-cache show linux-image-amd64 >/dev/null 2>&1; then
  apt-get update -q
fi

# Started through sudo by another user: that user runs the build and tests.
as_user=()
if [ "$root" = 1 ] && [ -n "${SUDO_UID:-}" ] && [ "${SUDO_UID}" != 0 ]; then
  gid=${SUDO_GID:-$(id -g "$SUDO_UID")}
  account=$(getent passwd "$SUDO_UID") || {
    echo "test-all.sh: no account for SUDO_UID $SUDO_UID" >&2
    exit 1
  }
  name=$(echo "$account" | cut -d: -f1)
  home=$(echo "$account" | cut -d: -f6)
  # Build folders an earlier run made as root go back to the user.
  for dir in build*; do
    if [ -d "$dir" ] && [ -n "$(find "$dir" ! -uid "$SUDO_UID" -print -quit)" ]; then
      echo "giving $dir back to $name"
      chown -R "$SUDO_UID:$gid" "$dir"
    fi
  done
  as_user=(env HOME="$home" USER="$name" LOGNAME="$name"
    setpriv --reuid="$SUDO_UID" --regid="$gid" --init-groups)
  echo "== as $name from here on, apart from the package tests"
fi
"${as_user[@]}" bash -c "set -euo pipefail; $(declare -f user_steps); user_steps \"\$@\"" \
  user_steps "$quick" "$jobs"

if [ "$quick" = 1 ]; then
  echo "== package tests: skipped (--quick)"
elif [ "$root" = 0 ]; then
  echo "== package tests: skipped (they need root: sudo ./test-all.sh)"
else
  echo "== Debian package"
  bash tests/package/package_test.sh
  echo "== the README's commands as a new user"
  bash tests/package/readme_test.sh
fi
