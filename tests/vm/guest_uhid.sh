# The uhid suite: the reader and its keyboard collection as two uhid devices (HID core and
# hidraw, no USB). Sourced by guest_init.sh.

normal_nodes=2  # the reader and its keyboard collection
cfg=uhid
location=reader-sim-uhid-1  # the simulator's own place when given none
reader-sim-uhid --keyboard --state /tmp/state --counts /tmp/counts &
sim=$!
if wait_for_nodes $normal_nodes; then
  pass "$cfg: the reader and its keyboard collection appear as $normal_nodes hidraw nodes"
else
  fail "$cfg: the reader's hidraw nodes did not appear ($(hidraw_count) present)"
  exit
fi
k=$(keyboard_nodes)
if [ "$k" -eq 1 ]; then pass "$cfg: one hidraw node is a keyboard"; else fail "$cfg: keyboard nodes: $k"; fi

. /vm/actions.sh

if fetch_state; then
  for line in "refused_outputs 0" "unanswered_inputs 0" "keyboard_requests 0"; do
    if grep -qx "$line" /tmp/counts; then pass "$cfg: reader: $line"; else fail "$cfg: reader: wanted $line"; fi
  done
else
  fail "$cfg: the reader gave no final state"
fi
stop_sim

cfg=uhid-name
name=$reader_name
reader-sim-uhid --product "$name" --state /tmp/state &
sim=$!
if wait_for_nodes 1; then
  check_non_ascii_name "$name" "$reader_name_listed"
else
  fail "$cfg: the reader '$name' did not appear"
fi
stop_sim

# A reader keeps its place when it reboots into boot mode and comes back as "HID ISP".
cfg=uhid-location
place="usb-0000:00:14.0-3.2"
reader-sim-uhid --keyboard --phys "$place" --state /tmp/state &
sim=$!
if wait_for_nodes 2; then
  check_place "Simulated Reader" "$place"
  rc=0
  tavrix-cli send F2 >/tmp/$cfg-send.out 2>&1 || rc=$?
  if [ "$rc" -eq 0 ] && wait_for_name "HID ISP" && wait_for_nodes 1; then
    check_place "HID ISP" "$place"
    # Chosen by its place, the reader left in boot mode is written again.
    rc=0
    (cd data && brennor-cli --reader-port "$place" flash image.cvok >/tmp/$cfg-flash.out 2>&1) ||
      rc=$?
    final=$(tail -n 1 /tmp/$cfg-flash.out)
    if [ "$final" = "Download successful!" ] && [ "$rc" -eq 0 ]; then
      pass "$cfg: the boot-mode device chosen by its place: $final"
    else
      fail "$cfg: the boot-mode device chosen by its place: ended with '$final' (exit $rc)"
    fi
    last_action="flash at $place"
    state "mode normal" "image 100 $image_sha"
  else
    fail "$cfg: the reader did not come back as HID ISP (send exit $rc)"
    sed 's/^/    /' /tmp/$cfg-send.out
  fi
else
  fail "$cfg: the reader at $place did not appear"
fi
stop_sim
