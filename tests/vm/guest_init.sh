#!/bin/sh
# /init of the HID stack test guest: loads the HID modules, starts the simulated reader as a
# kernel device, runs the actions of actions.sh on the hidapi backend, checks each against the
# host's reference run and reports "N passed, M failed" and the result through isa-debug-exit.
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
skipped=0
pass() {
  passed=$((passed + 1))
  echo "ok - $1"
}
fail() {
  failed=$((failed + 1))
  echo "FAIL - $1"
}

# isa-debug-exit makes QEMU exit with (value << 1) | 1: 1 for success, 3 for failure.
finish() {
  summary="$passed passed, $failed failed"
  [ "$skipped" -eq 0 ] || summary="$summary, $skipped skipped"
  echo "$summary"
  value='\000'
  [ "$failed" -eq 0 ] || value='\001'
  printf "$value" | dd of=/dev/port bs=1 seek=244 count=1 2>/dev/null
  poweroff -f # only reached when the port write did nothing
}
trap finish EXIT

# The order matters: hid-generic binds the devices, and without it no hidraw node appears.
for mod in hid uhid hid-generic; do
  insmod /lib/modules/$mod.ko
done

# How many hidraw nodes the reader in normal mode has: itself and its keyboard collection.
normal_nodes=2
hidraw_count() { ls /sys/class/hidraw 2>/dev/null | wc -l; }
wait_for_nodes() {
  tries=0
  while [ "$(hidraw_count)" -ne "$1" ]; do
    tries=$((tries + 1))
    [ $tries -le 100 ] || return 1
    usleep 50000
  done
}

reader-sim-uhid --keyboard --state /tmp/state &
sim=$!
if wait_for_nodes $normal_nodes; then
  pass "the reader and its keyboard collection appear as $normal_nodes hidraw nodes"
else
  fail "the reader's hidraw nodes did not appear ($(hidraw_count) present)"
  exit
fi
keyboards=0
for rd in /sys/class/hidraw/*/device/report_descriptor; do
  if [ "$(hexdump -n 4 -e '4/1 "%02X"' "$rd")" = "05010906" ]; then
    keyboards=$((keyboards + 1))
  fi
done
if [ $keyboards -eq 1 ]; then pass "one hidraw node is a keyboard"; else fail "keyboard nodes: $keyboards"; fi

# Asks the reader for its state; the dump appears whole, by rename.
fetch_state() {
  rm -f /tmp/state
  kill -USR1 $sim
  tries=0
  while [ ! -f /tmp/state ]; do
    tries=$((tries + 1))
    [ $tries -le 100 ] || return 1
    usleep 20000
  done
}

show_diff() {
  diff -u "$1" "$2" | head -n 20 | sed 's/^/    /'
}

last_action=""
act() {
  name=$1 message=$2 program=$3
  shift 3
  last_action=$name
  exp=expected/$name
  if [ -f "$exp.missing" ]; then
    skipped=$((skipped + 1))
    echo "skip - $name: $(cat "$exp.missing")"
    return 0
  fi
  if ! wait_for_nodes $normal_nodes; then
    fail "$name: the reader is not present before the action"
    return 0
  fi
  rc=0
  (cd data && timeout 60 "$program" --trace "$@" >"/tmp/$name.out" 2>"/tmp/$name.trace") || rc=$?
  final=$(tail -n 1 "/tmp/$name.out")
  if [ "$final" = "$message" ] && [ "$rc" -eq 0 ]; then
    pass "$name: $message"
  else
    fail "$name: ended with '$final' (exit $rc), not '$message'"
  fi
  if cmp -s "$exp.out" "/tmp/$name.out"; then
    pass "$name: output as on the in-process reader"
  else
    fail "$name: output differs from the in-process reader"
    show_diff "$exp.out" "/tmp/$name.out"
  fi
  if cmp -s "$exp.trace" "/tmp/$name.trace"; then
    pass "$name: trace as on the in-process reader ($(wc -l <"/tmp/$name.trace") lines)"
  else
    fail "$name: trace differs from the in-process reader"
    show_diff "$exp.trace" "/tmp/$name.trace"
  fi
  if [ -s "$exp.scripts" ]; then
    if ! fetch_state; then
      fail "$name: the reader gave no state"
    elif grep '^script' /tmp/state | cmp -s "$exp.scripts" -; then
      pass "$name: the reader holds the scripts its reports loaded"
    else
      fail "$name: the reader's scripts differ from those its reports loaded"
      grep '^script' /tmp/state | show_diff "$exp.scripts" -
    fi
  fi
}

state() {
  [ ! -f "expected/$last_action.missing" ] || return 0
  if ! fetch_state; then
    fail "$last_action: the reader gave no state"
    return 0
  fi
  for line in "$@"; do
    if grep -qx "$line" /tmp/state; then
      pass "$last_action: reader state '$line'"
    else
      fail "$last_action: reader state lacks '$line'"
      sed 's/^/    /' /tmp/state
    fi
  done
}

. /vm/actions.sh

if fetch_state; then
  for line in "refused_outputs 0" "unanswered_inputs 0" "keyboard_reports 0"; do
    if grep -qx "$line" /tmp/state; then pass "reader: $line"; else fail "reader: wanted $line"; fi
  done
  if [ -f expected/brennor_flash.missing ]; then
    :
  elif cmp -s data/image.cvok /tmp/state.image; then
    pass "the reader holds the flashed image"
  else
    fail "the reader's flash differs from the image"
  fi
else
  fail "the reader gave no final state"
fi
kill $sim
