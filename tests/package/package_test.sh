#!/usr/bin/env bash
# The Debian package, built as the README says on a minimal Debian system
# (`apt-get build-dep ./` as root, `dpkg-buildpackage -us -uc -b` as a user)
# from a copy of this tree, checked with lintian (no error, no warning), its
# own tests (debian/tests) run on it by autopkgtest in another such system,
# installed with apt into a third, where the installed files and manual pages
# are looked at and run as an ordinary user, then purged, leaving that system
# as it was. Root only.
#
# The systems are throw-away copies of one minimal Debian root
# (debootstrap --variant=minbase, plus man-db) made once from the mirror apt
# uses here, for this machine's Debian release, and kept in
# $ROLLPUNCH_CHROOT_CACHE (default /var/cache/rollpunch-tests/CODENAME-minbase);
# the packages the build and autopkgtest need are downloaded once into
# apt-archives beside it. The build and autopkgtest mount /proc and that
# download folder; all are unmounted at the end. KEEP=1 keeps the folder with
# the systems and the logs. DEB_BUILD_OPTIONS passes through to the package
# build (default: parallel=nproc).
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
# A copy of the source tree into folder $1.
copy_tree() {
  mkdir -p "$1"
  tar -C "$top" --exclude=./.git --exclude='./build*' --exclude='./obj-*' -cf - . |
    tar -C "$1" -xf -
}
# A fresh copy of the Debian root as $tmp/$1, with /proc, the network's
# resolver and the download folder.
new_root() {
  cp -a "$cache" "$tmp/$1"
  cp /etc/resolv.conf "$tmp/$1/etc/resolv.conf"
  mount -t proc proc "$tmp/$1/proc"
  mount --bind "$archives" "$tmp/$1/var/cache/apt/archives"
}
new_root build
b=$tmp/build
copy_tree "$b/build/rollpunch"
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

# --- the package's own tests, as autopkgtest runs them ---
# With the null back end inside a second system: autopkgtest installs the
# package and each test's dependencies there and runs debian/tests from a
# copy of the source tree.
new_root autopkgtest
a=$tmp/autopkgtest
install -m 644 "$tmp/$deb" "$a/tmp/$deb"
copy_tree "$a/tmp/rollpunch"
if ! chroot "$a" sh -c 'apt-get update -q && DEBIAN_FRONTEND=noninteractive
    apt-get install -y -q --no-install-recommends autopkgtest' >"$tmp/autopkgtest.log" 2>&1; then
  tail -n 20 "$tmp/autopkgtest.log"
  echo "package_test.sh: installing autopkgtest failed"
  exit 1
fi
status=0
chroot "$a" autopkgtest --no-built-binaries "/tmp/$deb" /tmp/rollpunch/ -- null \
  >>"$tmp/autopkgtest.log" 2>&1 || status=$?
unmount_below "$a"
[ "$status" = 0 ] || tail -n 40 "$tmp/autopkgtest.log"
check "autopkgtest runs debian/tests on the installed package: all pass (status $status)" \
  [ "$status" = 0 ]
check "autopkgtest ran the test \"installed\"" grep -Eq '^installed +PASS' "$tmp/autopkgtest.log"

# --- installed into a third throw-away Debian root ---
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

# What the package's tests (above) run, once as a user: rollini new writes
# the example record, which the package holds too (and says what it wrote),
# and show prints it as the README does.
as_user "rollini new >/dev/null && rollini show" >"$tmp/show" 2>&1 || true
check "rollini new wrote the example record" \
  same "$top/examples/roll.ini" "$r/tmp/work/roll.ini"
check "the example record is in /usr/share/doc/rollpunch/examples" \
  same "$top/examples/roll.ini" "$r/usr/share/doc/rollpunch/examples/roll.ini"
check "rollini show prints the record" same "$top/tests/rollini/example.show" "$tmp/show"

# steptest and rollpunch: no set-user-ID, no file capability, so for a user
# they refuse.
for p in steptest rollpunch; do
  check "$p is mode 755, owned by root" \
    [ "$(stat -c '%a %U %G' "$r/usr/bin/$p")" = "755 root root" ]
  check "$p carries no file capability" \
    /usr/bin/python3 -c 'import os, sys; sys.exit("security.capability" in os.listxattr(sys.argv[1]))' \
    "$r/usr/bin/$p"
done
as_user "steptest </dev/null >steptest.out 2>steptest.err; echo \$? >steptest.status"
check "steptest run by a user exits 1 with one line on stderr and nothing on stdout" \
  [ "$(cat "$r/tmp/work/steptest.status") $(wc -l <"$r/tmp/work/steptest.err") $(wc -c <"$r/tmp/work/steptest.out")" = "1 1 0" ]
as_user "rollpunch song.mid </dev/null >rollpunch.out 2>rollpunch.err; echo \$? >rollpunch.status"
check "rollpunch run by a user exits 2 with one line on stderr and nothing on stdout" \
  [ "$(cat "$r/tmp/work/rollpunch.status") $(wc -l <"$r/tmp/work/rollpunch.err") $(wc -c <"$r/tmp/work/rollpunch.out")" = "2 1 0" ]

# Every manual page is found and formats.
for page in rollsetup rollini steptest steptest-sim rollpunch rollpunch-sim; do
  check "man -w $page" [ "$(as_user "man -w $page")" = "/usr/share/man/man1/$page.1.gz" ]
  check "man $page formats without a message" \
    [ -z "$(as_user "MANWIDTH=80 man $page 2>&1 >/dev/null")" ]
done

# The installed rollini draws the roll's pages with the cairo it depends on.
as_user "rollini plan /usr/share/doc/rollpunch/examples/odetojoy.mid \
  /usr/share/doc/rollpunch/examples/roll.ini --mm 0.0282,0.03 --pdf roll.pdf >/dev/null" ||
  true
check "rollini plan --pdf writes a PDF" \
  [ "$(head -c 5 "$r/tmp/work/roll.pdf" 2>/dev/null)" = "%PDF-" ]

# Purged, with what it alone brought, nothing of it is left.
chroot "$r" apt-get purge -y -q --autoremove rollpunch >"$tmp/apt.log" 2>&1 ||
  tail -n 20 "$tmp/apt.log"
check "apt-get purge removed the package" \
  [ -z "$(chroot "$r" dpkg-query -W -f '${db:Status-Abbrev}' rollpunch 2>/dev/null)" ]
listing >"$tmp/after"
check "after the purge /usr, /etc, /opt and /srv are as before the install" \
  same "$tmp/before" "$tmp/after"

summary package_test.sh
