# shellcheck shell=bash
# The check helpers of the package tests, sourced by each.
#   check WHAT COMMAND...  runs COMMAND; counts it, and names WHAT if it fails
#   same FILE FILE         byte for byte, with the difference shown if not
#   summary NAME           the counts; fails if any check failed
passed=0
failed=0
check() {
  local what=$1
  shift
  if "$@"; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "FAIL: $what"
  fi
}
same() {
  cmp -s "$1" "$2" || {
    diff -u "$1" "$2" | head -n 20
    false
  }
}
summary() {
  echo "$1: $passed passed, $failed failed"
  [ "$failed" = 0 ]
}
