#!/usr/bin/env bash
# The README's two commands as a new user with sudo would type them, in a
# fresh clone of this repository's HEAD, in both orders: every file in the
# clones and in the user's home (the emulated PC's kernel cache) belongs to
# the user afterwards, and each command works after the other. Root only:
# it makes the user (and a sudoers entry for it) and removes both at the end.
#
# In the second order the clone starts with a build/ that root made, which
# the test command gives back to the user.
#
# The test command runs as `sudo ./test-all.sh --quick`: the format check,
# the plain build and its tests and the kernel cache, without the sanitizer
# build, the emulated-PC boot and the package tests (so it does not recurse).
# KEEP=1 keeps the folder with the user's home and the logs.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
if [ "$(id -u)" -ne 0 ]; then
  echo "readme_test.sh: skipped (needs root to make a user)"
  exit 0
fi

user=rollpunch-readme
marker="rollpunch README test (temporary)"
sudoers=/etc/sudoers.d/$user
tmp=$(mktemp -d "${TMPDIR:-/tmp}/rollpunch-readme.XXXXXX")
chmod 755 "$tmp"
home=$tmp/home

remove_user() {
  if getent passwd "$user" >/dev/null; then
    if [ "$(getent passwd "$user" | cut -d: -f5)" != "$marker" ]; then
      echo "readme_test.sh: user $user exists and is not this test's; not touching it" >&2
      return 1
    fi
    userdel --force "$user"
  fi
  rm -f "$sudoers"
}
cleanup() {
  remove_user || true
  [ -n "${KEEP:-}" ] || rm -rf "$tmp"
}
remove_user # a run that was killed may have left it
trap cleanup EXIT

useradd --home-dir "$home" --create-home --shell /bin/bash --comment "$marker" --user-group "$user"
echo "$user ALL=(ALL) NOPASSWD: ALL" >"$sudoers.new"
chmod 440 "$sudoers.new"
visudo -cqf "$sudoers.new"
mv "$sudoers.new" "$sudoers"

# The user's clones come from a copy of this repository that the user owns.
# Started by `sudo ./test-all.sh`, root reads a clone that another user
# owns: every git command is told it is safe, the one that serves the clone
# too (-c does not reach it), and the status check writes nothing (as root
# it would replace .git/index with a file of root's).
git_top() { git -c safe.directory='*' --no-optional-locks "$@"; }
if [ -n "$(cd "$top" && git_top status --porcelain --untracked-files=no)" ]; then
  echo "readme_test.sh: note: uncommitted changes are not in the clone; testing HEAD"
fi
git_top clone -q --bare --no-local --upload-pack="git -c safe.directory='*' upload-pack" \
  "$top" "$home/origin.git"
chown -R "$user:$user" "$home/origin.git"

# A login of the user: a clean environment, the user's own temporary folder.
as_user() {
  runuser -u "$user" -- env -i HOME="$home" USER="$user" LOGNAME="$user" SHELL=/bin/bash \
    PATH=/usr/local/bin:/usr/bin:/bin TMPDIR="$home/tmp" LANG=C.UTF-8 bash -c "$1"
}
as_user 'mkdir ~/tmp'
# Enter at every prompt of the editor: it keeps the record as it was.
run='yes "" | head -n 400 | ./try-rollsetup.sh'
test='sudo ./test-all.sh --quick'

. "$top/tests/package/checks.sh"

for order in "run test" "test run"; do
  dir=${order// /-first-}
  echo "== $order: in a fresh clone ~/$dir"
  as_user "git clone -q ~/origin.git ~/$dir"
  if [ "$order" = "test run" ]; then
    # As an earlier version's test command, run as root, left it.
    mkdir "$home/$dir/build"
    touch "$home/$dir/build/left-by-root"
  fi
  steps="cd ~/$dir"
  for step in $order; do
    if [ "$step" = run ]; then steps+=" && $run"; else steps+=" && $test"; fi
  done
  status=0
  as_user "$steps" >"$tmp/$dir.log" 2>&1 || status=$?
  [ "$status" = 0 ] || tail -n 30 "$tmp/$dir.log"
  check "$order: both commands succeeded" [ "$status" = 0 ]
  check "$order: the editor ended with status 0" \
    grep -q '(record in .*, exit status 0)$' "$tmp/$dir.log"
done

for made in run-first-test/build/rollsetup/rollsetup test-first-run/build/rollsetup/rollsetup \
  .cache/rollpunch-emulated-pc/vmlinuz; do
  check "~/$made was made" [ -e "$home/$made" ]
done
find "$home" ! -user "$user" -printf '%u %p\n' >"$tmp/others"
check "every file in the user's home belongs to the user" [ ! -s "$tmp/others" ]
head -n 10 "$tmp/others"

summary readme_test.sh
