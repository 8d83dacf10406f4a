#!/usr/bin/env bash
# The Debian package, built as the README says on a minimal Debian system
# (`apt-get build-dep ./` as root, `dpkg-buildpackage -us -uc -b` as a user)
# from a copy of this tree, checked with lintian (no error, no warning),
# installed with apt into another such system where the installed programs
# and manual pages are run as an ordinary user, then purged, leaving that
# system as it was. Root only.
#
# Both systems are throw-away copies of one minimal Debian root
# (debootstrap --variant=minbase, plus man-db) made once from the mirror apt
# uses here, for this machine's Debian release, and kept in
# $ROLLPUNCH_CHROOT_CACHE (default /var/cache/rollpunch-tests/CODENAME-minbase);
# the packages the build needs are downloaded once into apt-archives beside it.
# The build mounts /proc, a pty instance of its own (the terminal tests) and
# that download folder; all are unmounted at the end. KEEP=1 keeps the folder
# with both systems and the logs. DEB_BUILD_OPTIONS passes through to the package build
# (default: parallel=nproc).
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
here=$top/tests/package
if [ "$(id -u)" -ne 0 ]; then
  echo "package_test.sh: skipped (needs root for debootstrap and chroot)"
  exit 0
fi

. "$here/checks.sh"

tmp=$(mktemp -d "${TMPDIR:-/tmp}/rollpunch-package.XXXXXX")
chmod 755 "$tmp"
mounts_below() { awk -v d="$1/" 'index($2, d) == 1 { print $2 }' /proc/mounts | sort -r; }
unmount_below() {
  mounts_below "$1" | while read -r m; do umount "$m" || umount -l "$m"; done
}
cleanup() {
  unmount_below "$tmp"
  # Never delete through a mount that is still there (the download cache).
  if [ -n "$(mounts_below "$tmp")" ]; then
    echo "package_test.sh: still mounted below $tmp, not removing it:" >&2
    mounts_below "$tmp" >&2
    return
  fi
  [ -n "${KEEP:-}" ] || rm -rf "$tmp"
}
trap cleanup EXIT

# --- the minimal Debian root, made once ---
codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
cache=${ROLLPUNCH_CHROOT_CACHE:-/var/cache/rollpunch-tests/$codename-minbase}
mirror=$(apt-get indextargets --format '$(REPO_URI) $(RELEASE) $(TARGET_OF)' 2>/dev/null |
  awk -v c="$codename" '$2 == c && $3 == "deb" { print $1; exit }')
stamp="debootstrap --variant=minbase --include=man-db $codename $mirror"
if [ ! -f "$cache/.rollpunch-stamp" ] || [ "$(cat "$cache/.rollpunch-stamp")" != "$stamp" ]; then
  if [ -z "$codename" ] || [ -z "$mirror" ]; then
    echo "package_test.sh: no Debian mirror for '$codename' in apt's lists (apt-get update?)"
    exit 1
  fi
  echo "making the cached Debian root: $stamp"
  # A debootstrap killed in its second stage leaves /proc mounted in it.
  unmount_below "$cache"
  unmount_below "$cache.new"
  rm -rf "$cache" "$cache.new"
  mkdir -p "$(dirname "$cache")"
  if ! debootstrap --variant=minbase --include=man-db "$codename" "$cache.new" "$mirror" \
    >"$tmp/debootstrap.log" 2>&1; then
    tail -n 20 "$tmp/debootstrap.log"
    rm -rf "$cache.new"
    echo "package_test.sh: debootstrap failed"
    exit 1
  fi
  echo "$stamp" >"$cache.new/.rollpunch-stamp"
  mv "$cache.new" "$cache"
fi
archives=$(dirname "$cache")/apt-archives
mkdir -p "$archives/partial"

# --- the package, built as the README says ---
version=$(sed -n 's/^project(rollpunch VERSION \([0-9.]*\).*/\1/p' "$top/CMakeLists.txt")
arch=$(dpkg --print-architecture)
deb=rollpunch_${version}_${arch}.deb
cp -a "$cache" "$tmp/build"
b=$tmp/build
mkdir -p "$b/build/rollpunch"
tar -C "$top" --exclude=./.git --exclude='./build*' --exclude='./obj-*' -cf - . |
  tar -C "$b/build/rollpunch" -xf -
cp /etc/resolv.conf "$b/etc/resolv.conf"
mount -t proc proc "$b/proc"
mount -t devpts -o newinstance,ptmxmode=0666,mode=620,gid=5 devpts "$b/dev/pts"
mount --bind "$archives" "$b/var/cache/apt/archives"
chroot "$b" useradd --create-home builder
chroot "$b" chown -R builder:builder /build
builder=$(chroot "$b" id -u builder):$(chroot "$b" id -g builder)
echo "building $deb in a minimal Debian system"
export DEB_BUILD_OPTIONS=${DEB_BUILD_OPTIONS:-parallel=$(nproc 2>/dev/null || echo 2)}
if ! {
  chroot "$b" sh -c 'cd /build/rollpunch && apt-get update -q &&
    DEBIAN_FRONTEND=noninteractive apt-get build-dep -y -q ./' &&
    chroot --userspec="$builder" "$b" env HOME=/home/builder \
      sh -c 'cd /build/rollpunch && dpkg-buildpackage -us -uc -b'
} >"$tmp/build.log" 2>&1; then
  tail -n 40 "$tmp/build.log"
  echo "package_test.sh: the package build failed"
  exit 1
fi
unmount_below "$b"
cp "$b"/build/*.deb "$b"/build/*.buildinfo "$b"/build/*.changes "$tmp/"
check "the changelog's version is the project's ($version)" \
  [ "$(cd "$top" && dpkg-parsechangelog -S Version)" = "$version" ]
check "dpkg-buildpackage made $deb" [ -f "$tmp/$deb" ]
[ -f "$tmp/$deb" ] || {
  ls "$tmp"
  exit 1
}

dpkg-deb --fsys-tarfile "$tmp/$deb" | tar -tvf - | awk '{ print $1, $2, $6 }' >"$tmp/contents"
check "the package holds exactly the files, owners and modes of contents.txt" \
  same "$here/contents.txt" "$tmp/contents"
check "the package has no maintainer scripts (nothing grants privileges)" \
  [ "$(dpkg-deb --ctrl-tarfile "$tmp/$deb" | tar -tf - | sort | tr '\n' ' ')" = "./ ./control ./md5sums " ]

# lintian reads files only: run as nobody, as it recommends, from $tmp (it
# goes back to the folder it started in, which nobody may not enter: a
# clone in root's home, mode 700).
chmod a+r "$tmp"/rollpunch*
lint() {
  (cd "$tmp" && setpriv --reuid=65534 --regid=65534 --clear-groups env HOME=/nonexistent \
    lintian --fail-on error,warning --info --display-level '>=warning' \
    "rollpunch_${version}_${arch}.changes")
}
check "lintian finds no error or warning" lint

# --- installed into a throw-away Debian root ---
cp -a "$cache" "$tmp/root"
r=$tmp/root
install -m 644 "$tmp/$deb" "$r/tmp/$deb"
install -d -o 65534 -g 65534 "$r/tmp/work"
# The installed programs run as nobody, from a folder of their own, with no
# way to gain privileges (a set-user-ID bit or a file capability is ignored):
# the hardware steptest must never reach this machine's ports.
as_user() {
  setpriv --no-new-privs chroot --userspec=65534:65534 "$r" \
    env HOME=/tmp/work sh -c "cd /tmp/work && $1"
}
listing() { chroot "$r" find /usr /etc /opt /srv -xdev -printf '%M %u %g %p\n' | sort; }
listing >"$tmp/before"

if ! chroot "$r" sh -c "cd /tmp && apt-get install -y -q ./$deb" >"$tmp/apt.log" 2>&1; then
  tail -n 20 "$tmp/apt.log"
  echo "package_test.sh: apt-get install failed"
  exit 1
fi
check "apt-get install ./$deb installed it" \
  [ "$(chroot "$r" dpkg-query -W -f '${Version} ${db:Status-Abbrev}' rollpunch)" = "$version ii " ]

# rollini new writes the example record; show prints it as the README does.
as_user "rollini new && rollini show" >"$tmp/show" 2>&1 || true
check "rollini new wrote the example record" \
  same "$top/examples/roll.ini" "$r/tmp/work/roll.ini"
check "the example record is in /usr/share/doc/rollpunch/examples" \
  same "$top/examples/roll.ini" "$r/usr/share/doc/rollpunch/examples/roll.ini"
check "rollini show prints the record" same "$top/tests/rollini/example.show" "$tmp/show"

# rollsetup with piped answers: the channel changed, everything else kept;
# the same answers to the program of the build tree give the same transcript.
answers() { printf '\n3\n'; for _ in $(seq 400); do echo; done; }
answers >"$r/tmp/work/answers"
as_user "rollsetup <answers >rollsetup.out 2>&1; echo \$? >rollsetup.status"
mkdir "$tmp/host"
cp "$top/examples/roll.ini" "$tmp/host/roll.ini"
built() { find "$b/build/rollpunch" -path "*/obj-*" -type f -name "$1" -perm -u+x | head -n 1; }
(cd "$tmp/host" && "$(built rollsetup)" <"$r/tmp/work/answers" >rollsetup.out 2>&1) || true
check "rollsetup ended with status 0" [ "$(cat "$r/tmp/work/rollsetup.status")" = 0 ]
check "rollsetup printed what the built program prints" \
  same "$tmp/host/rollsetup.out" "$r/tmp/work/rollsetup.out"
check "rollsetup changed exactly the channel byte (offset 1, to 2)" \
  [ "$(cmp -l "$top/examples/roll.ini" "$r/tmp/work/roll.ini" | tr -s ' ')" = " 2 0 2" ]

# steptest-sim with piped input: its end counts as a key, so all six tests run.
as_user "printf '5000\n3000\n' | steptest-sim >sim.out 2>sim.err; echo \$? >sim.status"
printf '5000\n3000\n' | "$(built steptest-sim)" >"$tmp/host/sim.out" 2>"$tmp/host/sim.err" || true
check "steptest-sim ended with status 0" [ "$(cat "$r/tmp/work/sim.status")" = 0 ]
check "steptest-sim printed what the built program prints" \
  same "$tmp/host/sim.out" "$r/tmp/work/sim.out"
check "steptest-sim reported the same final port state" \
  same "$tmp/host/sim.err" "$r/tmp/work/sim.err"

# steptest: no set-user-ID, no file capability, so for a user it refuses.
check "steptest is mode 755, owned by root" \
  [ "$(stat -c '%a %U %G' "$r/usr/bin/steptest")" = "755 root root" ]
check "steptest carries no file capability" \
  /usr/bin/python3 -c 'import os, sys; sys.exit("security.capability" in os.listxattr(sys.argv[1]))' \
  "$r/usr/bin/steptest"
as_user "steptest </dev/null >steptest.out 2>steptest.err; echo \$? >steptest.status"
check "steptest run by a user exits 1 with one line on stderr and nothing on stdout" \
  [ "$(cat "$r/tmp/work/steptest.status") $(wc -l <"$r/tmp/work/steptest.err") $(wc -c <"$r/tmp/work/steptest.out")" = "1 1 0" ]

# Every manual page is found and formats.
for page in rollsetup rollini steptest steptest-sim; do
  check "man -w $page" [ "$(as_user "man -w $page")" = "/usr/share/man/man1/$page.1.gz" ]
  check "man $page formats without a message" \
    [ -z "$(as_user "MANWIDTH=80 man $page 2>&1 >/dev/null")" ]
done

# Purged, nothing of it is left.
chroot "$r" apt-get purge -y -q rollpunch >"$tmp/apt.log" 2>&1 || tail -n 20 "$tmp/apt.log"
check "apt-get purge removed the package" \
  [ -z "$(chroot "$r" dpkg-query -W -f '${db:Status-Abbrev}' rollpunch 2>/dev/null)" ]
listing >"$tmp/after"
check "after the purge /usr, /etc, /opt and /srv are as before the install" \
  same "$tmp/before" "$tmp/after"

summary package_test.sh
