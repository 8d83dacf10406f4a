#!/usr/bin/env bash
# Fetches the guest kernel for the emulated-PC test: the vmlinuz of the Debian
# kernel package that linux-image-amd64 currently depends on, unpacked with
# dpkg-deb into a cache folder (nothing is installed on this machine).
#
#   bash tests/emulated-pc/prepare.sh     # prints the vmlinuz path at the end
#
# The cache folder is $EMULATED_PC_CACHE, default
# ${XDG_CACHE_HOME:-$HOME/.cache}/rollpunch-emulated-pc; the test looks there.
set -euo pipefail

home=${HOME:-$(getent passwd "$(id -u)" | cut -d: -f6)}
cache=${EMULATED_PC_CACHE:-${XDG_CACHE_HOME:-$home/.cache}/rollpunch-emulated-pc}
mkdir -p "$cache"

# A kernel fetched before is enough; the test does not need the newest one.
if [ -s "$cache/vmlinuz" ]; then
  echo "emulated-pc kernel: $cache/vmlinuz ($(cat "$cache/vmlinuz.version" 2>/dev/null || echo unknown))"
  exit 0
fi

kernel_package() {
  apt-cache depends linux-image-amd64 2>/dev/null |
    awk '$1 == "Depends:" && $2 ~ /^linux-image-[0-9]/ { print $2; exit }'
}

pkg=$(kernel_package || true)
if [ -z "$pkg" ]; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "prepare.sh: apt knows no linux-image-amd64; run 'apt-get update' as root first" >&2
    exit 1
  fi
  apt-get update -q
  pkg=$(kernel_package || true)
fi
if [ -z "$pkg" ]; then
  echo "prepare.sh: cannot tell which kernel package linux-image-amd64 depends on" >&2
  exit 1
fi

work=$(mktemp -d "$cache/fetch.XXXXXX")
chmod 755 "$work" # apt-get download drops root to _apt
trap 'rm -rf "$work"' EXIT
echo "emulated-pc: fetching $pkg"
(cd "$work" && apt-get download -q "$pkg")
deb=$(ls "$work"/*.deb)
dpkg-deb -x "$deb" "$work/root"
image=$(ls "$work"/root/boot/vmlinuz-* | head -n 1)
if [ ! -s "$image" ]; then
  echo "prepare.sh: no /boot/vmlinuz-* in $deb" >&2
  exit 1
fi
cp "$image" "$cache/vmlinuz.tmp"
basename "$image" | sed 's/^vmlinuz-//' >"$cache/vmlinuz.version"
mv "$cache/vmlinuz.tmp" "$cache/vmlinuz"
echo "emulated-pc kernel: $cache/vmlinuz ($(cat "$cache/vmlinuz.version"))"
