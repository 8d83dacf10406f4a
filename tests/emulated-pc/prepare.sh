#!/usr/bin/env bash
# Fetches the guest kernel for the emulated-PC test: the vmlinuz of the Debian
# kernel package that linux-image-amd64 currently depends on, and from the
# same package its parallel port modules (parport.ko, parport_pc.ko,
# ppdev.ko, and the printer driver lp.ko), unpacked with dpkg-deb into a cache folder (nothing is
# installed on this machine).
#
#   bash tests/emulated-pc/prepare.sh     # prints the vmlinuz path at the end
#
# The cache folder is $EMULATED_PC_CACHE, default
# ${XDG_CACHE_HOME:-$HOME/.cache}/rollpunch-emulated-pc; the test looks there.
set -euo pipefail

home=${HOME:-$(getent passwd "$(id -u)" | cut -d: -f6)}
cache=${EMULATED_PC_CACHE:-${XDG_CACHE_HOME:-$home/.cache}/rollpunch-emulated-pc}
mkdir -p "$cache"

modules="parport.ko parport_pc.ko ppdev.ko lp.ko"
have_all() {
  [ -s "$cache/vmlinuz" ] || return 1
  for m in $modules; do [ -s "$cache/$m" ] || return 1; done
}

# A kernel fetched before is enough; the test does not need the newest one.
if have_all; then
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
version=$(basename "$image" | sed 's/^vmlinuz-//')
# The modules of this very kernel, so that they load into it.
for m in $modules; do
  ko=$(find "$work/root/lib/modules/$version" -name "$m" -o -name "$m.xz" | head -n 1)
  if [ -z "$ko" ]; then
    echo "prepare.sh: no $m in $deb" >&2
    exit 1
  fi
  case "$ko" in
  *.xz) xz -dc "$ko" >"$cache/$m.tmp" ;;
  *) cp "$ko" "$cache/$m.tmp" ;;
  esac
done
cp "$image" "$cache/vmlinuz.tmp"
echo "$version" >"$cache/vmlinuz.version"
for m in $modules; do mv "$cache/$m.tmp" "$cache/$m"; done
mv "$cache/vmlinuz.tmp" "$cache/vmlinuz"
echo "emulated-pc kernel: $cache/vmlinuz ($(cat "$cache/vmlinuz.version")), modules $modules"
