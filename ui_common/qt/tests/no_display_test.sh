#!/bin/sh
# A window program started where no display can be reached: a message that names the terminal
# program, exit code 2, no abort; --help still answers. Usage: no_display_test.sh PROGRAM CLI
program=$1
cli=$2
out=$(mktemp)
trap 'rm -f "$out"' EXIT
fail() { echo "FAIL: $*"; cat "$out"; exit 1; }

# Display variables unset, and a named display that refuses the connection.
env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$program" --simulate >"$out" 2>&1
rc=$?
[ $rc -eq 2 ] || fail "no display set: exit code $rc"
grep -q "DISPLAY and WAYLAND_DISPLAY are empty" "$out" || fail "no display set: no reason"
grep -q "$cli does the same work in a terminal" "$out" || fail "no display set: no $cli"

env -u WAYLAND_DISPLAY DISPLAY=:4711 QT_QPA_PLATFORM=xcb "$program" --simulate >"$out" 2>&1
rc=$?
[ $rc -eq 2 ] || fail "refused display: exit code $rc"
grep -q 'the display ":4711" refused the connection' "$out" || fail "refused display: no reason"
grep -q "$cli does the same work in a terminal" "$out" || fail "refused display: no $cli"
grep -q -i "reinstall" "$out" && fail "refused display: the toolkit's advice is shown"

env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$program" --help >"$out" 2>&1 ||
  fail "--help without a display"
grep -q "usage: " "$out" || fail "--help without a display: no usage"
exit 0
