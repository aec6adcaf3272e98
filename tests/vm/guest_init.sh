#!/bin/sh
# /init of the HID stack test guest: loads the modules listed in /vm/modules, runs the suite
# script /vm/guest_$tb_suite.sh (uhid or usb, from the kernel command line) with the helpers
# below, and reports "N passed, M failed" and the result through isa-debug-exit.
# No pipefail: diff reports a difference through its status, and only its text is wanted.
set -eu

/bin/busybox --install -s /bin
mount -t proc proc /proc
mount -t sysfs sysfs /sys
mount -t devtmpfs devtmpfs /dev
export PATH=/vm/bin:/bin
cd /vm

passed=0
failed=0
pass() {
  passed=$((passed + 1))
  echo "ok - $1"
}
fail() {
  failed=$((failed + 1))
  echo "FAIL - $1"
}
# A measurement for the log; run_vm_test.sh repeats these lines at the end.
note() { echo "time - $1"; }

# isa-debug-exit makes QEMU exit with (value << 1) | 1: 1 for success, 3 for failure.
finish() {
  summary="$passed passed, $failed failed"
  echo "$summary"
  value='\000'
  [ "$failed" -eq 0 ] || value='\001'
  printf "$value" | dd of=/dev/port bs=1 seek=244 count=1 2>/dev/null
  poweroff -f # only reached when the port write did nothing
}
trap finish EXIT

# One module a line with its parameters; the order matters (no modules.dep): each module
# after those it needs.
while read -r mod params; do
  # shellcheck disable=SC2086 # the parameters are separate words
  insmod /lib/modules/$mod.ko $params
done </vm/modules

hidraw_count() { ls /sys/class/hidraw 2>/dev/null | wc -l; }
# Waits up to 10 s for exactly N hidraw nodes.
wait_for_nodes() {
  tries=0
  while [ "$(hidraw_count)" -ne "$1" ]; do
    tries=$((tries + 1))
    [ $tries -le 200 ] || return 1
    usleep 50000
  done
}
# hidraw nodes whose report descriptor starts with a keyboard collection.
keyboard_nodes() {
  n=0
  for rd in /sys/class/hidraw/*/device/report_descriptor; do
    [ "$(hexdump -n 4 -e '4/1 "%02X"' "$rd")" != "05010906" ] || n=$((n + 1))
  done
  echo $n
}
# Where the kernel says the HID device behind each hidraw node is plugged in, one
# "HID_PHYS<TAB>HID_NAME" line a node.
node_places() {
  for ev in /sys/class/hidraw/*/device/uevent; do
    [ -f "$ev" ] || continue
    awk -F= '$1 == "HID_PHYS" { p = substr($0, 10) } $1 == "HID_NAME" { n = substr($0, 10) }
      END { printf "%s\t%s\n", p, n }' "$ev"
  done
}
# Waits up to 10 s for a hidraw node of the HID device named $1.
wait_for_name() {
  tries=0
  until node_places | cut -f 2 | grep -qxF "$1"; do
    tries=$((tries + 1))
    [ $tries -le 200 ] || return 1
    usleep 50000
  done
}
# Milliseconds since boot, to 10 ms.
uptime_ms() { awk '{ printf "%d\n", $1 * 1000 }' /proc/uptime; }

sim=""  # the simulator's pid
location=""  # where the reader under test is plugged in, as the programs list it
cfg=""  # the device configuration under test, in every check's name

# Asks the simulator (or simulator PID writing to FILE) for its state (and its counts); the
# files appear whole, by rename.
fetch_state() {
  pid=${1:-$sim} file=${2:-/tmp/state}
  rm -f "$file"
  kill -USR1 "$pid"
  tries=0
  while [ ! -f "$file" ]; do
    tries=$((tries + 1))
    [ $tries -le 100 ] || return 1
    usleep 20000
  done
}

stop_sim() {
  kill "$sim" 2>/dev/null || true
  wait "$sim" 2>/dev/null || true
  sim=""
}

show_diff() {
  diff -u "$1" "$2" | head -n 20 | sed 's/^/    /'
}

# The boot-mode device's search retries every 250 ms until the device has come back; how many
# retries that takes depends on how fast the kernel enumerates it, not on the programs. These
# retry waits (right after the search's first wait of 500 ms) are left out of the comparison
# and counted instead.
drop_search_retries() {
  awk -v count="$2" '
    $0 == "~ wait 500" { print; searching = 1; next }
    searching && $0 == "~ wait 250" { retries++; next }
    { searching = 0; print }
    END { print retries + 0 >count }' "$1"
}

# The scripts a reader holds, in the form of the host's expected .scripts files.
scripts_in_state() {
  echo "scripts $(grep -c '^script ' /tmp/state)"
  grep '^script ' /tmp/state
}

last_action=""
act() {
  name=$1 message=$2 program=$3
  shift 3
  last_action=$name
  exp=expected/$name
  got=/tmp/$cfg-$name
  if ! wait_for_nodes "$normal_nodes"; then
    fail "$cfg: $name: the reader is not present before the action"
    return 0
  fi
  rc=0
  (cd data && timeout 60 "$program" --trace "$@" >"$got.out" 2>"$got.trace") || rc=$?
  final=$(tail -n 1 "$got.out")
  if [ "$final" = "$message" ] && [ "$rc" -eq 0 ]; then
    pass "$cfg: $name: $message"
  else
    fail "$cfg: $name: ended with '$final' (exit $rc), not '$message'"
  fi
  # The in-process reader is at sim-1; here the reader is where the suite plugged it in.
  sed "s|	sim-1\$|	$location|" "$exp.out" >/tmp/expected.out
  if cmp -s /tmp/expected.out "$got.out"; then
    pass "$cfg: $name: output as on the in-process reader"
  else
    fail "$cfg: $name: output differs from the in-process reader"
    show_diff /tmp/expected.out "$got.out"
  fi
  drop_search_retries "$exp.trace" /tmp/retries >/tmp/expected.trace
  drop_search_retries "$got.trace" /tmp/retries >"$got.compared"
  retries=$(cat /tmp/retries)
  if cmp -s /tmp/expected.trace "$got.compared"; then
    why="$(wc -l <"$got.trace") lines"
    [ "$retries" -eq 0 ] || why="$why; the boot-mode device was found after $retries more search attempts"
    pass "$cfg: $name: trace as on the in-process reader ($why)"
  else
    fail "$cfg: $name: trace differs from the in-process reader"
    show_diff /tmp/expected.trace "$got.compared"
  fi
  if [ -s "$exp.scripts" ]; then
    if ! fetch_state; then
      fail "$cfg: $name: the reader gave no state"
    elif scripts_in_state | cmp -s "$exp.scripts" -; then
      pass "$cfg: $name: the reader holds the scripts its reports loaded"
    else
      fail "$cfg: $name: the reader's scripts differ from those its reports loaded"
      scripts_in_state | show_diff "$exp.scripts" -
    fi
  fi
}

# Lines the reader's state (or, with the prefix "count ", its counts) must hold.
state() {
  if ! fetch_state; then
    fail "$cfg: $last_action: the reader gave no state"
    return 0
  fi
  for line in "$@"; do
    file=/tmp/state
    case "$line" in count\ *) file=/tmp/counts line=${line#count } ;; esac
    if grep -qx "$line" "$file"; then
      pass "$cfg: $last_action: reader $(basename $file) '$line'"
    else
      fail "$cfg: $last_action: reader $(basename $file) lacks '$line'"
      sed 's/^/    /' "$file"
    fi
  done
}

# A reader named with non-ASCII characters, the programs run with no locale in the
# environment: the name must be listed whole, and a Set must reach the reader, chosen by row
# and by the name typed in UTF-8. The programs narrow a product string (each UTF-16 unit's
# non-zero bytes, so U+00E9 becomes the byte E9) and show each byte as the character of that
# code (E9 as "é"), given as LISTED.
check_non_ascii_name() {
  name=$1 listed=$2
  rc=0
  env -u LANG -u LC_ALL -u LC_CTYPE tavrix-cli list >/tmp/$cfg-list.out 2>&1 || rc=$?
  if cut -f 1,2 /tmp/$cfg-list.out | grep -qx "3	$listed" && [ "$rc" -eq 0 ]; then
    pass "$cfg: the reader is listed as '$name' with LANG unset"
  else
    fail "$cfg: the reader '$name' is not listed with LANG unset (exit $rc)"
    sed 's/^/    /' /tmp/$cfg-list.out
  fi
  rc=0
  env -u LANG -u LC_ALL -u LC_CTYPE tavrix-cli --trace set >/tmp/$cfg-set.out \
    2>/tmp/$cfg-set.trace || rc=$?
  final=$(tail -n 1 /tmp/$cfg-set.out)
  if [ "$final" = "Set Config Success!" ] && [ "$rc" -eq 0 ] &&
    cmp -s expected/tavrix_set_default.trace /tmp/$cfg-set.trace; then
    pass "$cfg: Set on '$name' with LANG unset: $final, trace as on the in-process reader"
  else
    fail "$cfg: Set on '$name' with LANG unset ended with '$final' (exit $rc)"
    show_diff expected/tavrix_set_default.trace /tmp/$cfg-set.trace
  fi
  rc=0
  env -u LANG -u LC_ALL -u LC_CTYPE tavrix-cli --trace --reader "$name" set \
    >/tmp/$cfg-set-by-name.out 2>/tmp/$cfg-set-by-name.trace || rc=$?
  final=$(tail -n 1 /tmp/$cfg-set-by-name.out)
  if [ "$final" = "Set Config Success!" ] && [ "$rc" -eq 0 ] &&
    cmp -s expected/tavrix_set_default.trace /tmp/$cfg-set-by-name.trace; then
    pass "$cfg: Set with --reader '$name' typed in UTF-8: $final"
  else
    fail "$cfg: Set with --reader '$name' typed in UTF-8 ended with '$final' (exit $rc)"
    show_diff expected/tavrix_set_default.trace /tmp/$cfg-set-by-name.trace
  fi
}

# Checks that a device named NAME is at PLACE: the kernel reports PLACE/inputN for each of
# its hidraw nodes, and brennor-cli lists it with PLACE as its location (the boot-mode device
# too: its vendor is among those the updater lists).
check_place() {
  name=$1 place=$2
  got=$(node_places | awk -F '\t' -v n="$name" '$2 == n { print $1 }' | sed 's,/input[0-9]*$,,' | sort -u)
  if [ "$got" = "$place" ]; then
    pass "$cfg: the kernel places '$name' at $place"
  else
    fail "$cfg: the kernel places '$name' at '$got', not at $place"
  fi
  rc=0
  brennor-cli list >/tmp/$cfg-list.out 2>&1 || rc=$?
  if grep -qxF "3	$name	$place" /tmp/$cfg-list.out && [ "$rc" -eq 0 ]; then
    pass "$cfg: '$name' is listed at $place"
  else
    fail "$cfg: '$name' is not listed at $place (exit $rc)"
    sed 's/^/    /' /tmp/$cfg-list.out
  fi
}

reader_name="Lecteur carte é"
reader_name_listed=$reader_name
image_sha=$(sha256sum data/image.cvok | cut -d ' ' -f 1)
. "/vm/guest_$tb_suite.sh"
