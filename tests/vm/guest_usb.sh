# The USB suite: the reader as a USB device (configfs and FunctionFS on dummy_hcd) reached
# through the kernel's USB HID driver, in three device configurations, then with a non-ASCII
# name, then as a deliberately broken device, then as two readers on two controllers. Sourced
# by guest_init.sh.

mount -t configfs configfs /sys/kernel/config
normal_nodes=2  # the keyboard interface and the configuration interface
# The single reader is plugged into the first controller (dummy_hcd has two): port 1 of its
# root hub.
location=usb-dummy_hcd.0-1

# Starts reader-sim-usb with the given options and waits for its two hidraw nodes.
start_device() {
  reader-sim-usb --udc dummy_udc.0 "$@" --state /tmp/state --counts /tmp/counts \
    2>>/tmp/$cfg-device.log &
  sim=$!
  start=$(uptime_ms)
  if wait_for_nodes $normal_nodes; then
    pass "$cfg: the device's two interfaces appear as hidraw nodes after $(($(uptime_ms) - start)) ms"
    return 0
  fi
  fail "$cfg: the device's hidraw nodes did not appear ($(hidraw_count) present)"
  sed 's/^/    /' /tmp/$cfg-device.log
  return 1
}

stop_device() {
  stop_sim
  wait_for_nodes 0 || fail "$cfg: the device's hidraw nodes stayed after it ended"
  if grep -q functionfs /proc/mounts || [ -n "$(ls /sys/kernel/config/usb_gadget)" ]; then
    fail "$cfg: the device left its gadget or its FunctionFS mount behind"
  fi
  grep 'enumerated' /tmp/$cfg-device.log | sed "s/^reader-sim-usb: /time - $cfg: /" || true
}

count_of() { awk -v k="$1" '$1 == k { print $2 }' /tmp/counts; }

# The per-exchange cost over the USB stack (WHAT "exchange"), and with "exchange+flash" a
# 64 KiB flash against the protocol's floor:
# its fixed waits (500 ms search, 300 ms set-up, 2,000 ms before erasing) and 1 ms per block.
# dummy_hcd is software under emulation: the figures are indicative, not a hardware figure.
measure_link() {
  what=$1
  if result=$(vm-exchange-timer 200 2>&1); then
    note "$cfg: read-parameters exchange over USB (dummy_hcd in software under emulation: indicative, not a hardware figure): $result"
  else
    fail "$cfg: the exchange timing failed: $result"
  fi
  [ "$what" = exchange+flash ] || return 0
  blocks=2048
  floor=$((500 + 300 + 2000 + blocks))
  start=$(uptime_ms)
  rc=0
  (cd data && brennor-cli flash image64k.cvok >/tmp/$cfg-flash64k.out 2>&1) || rc=$?
  took=$(($(uptime_ms) - start))
  final=$(tail -n 1 /tmp/$cfg-flash64k.out)
  if [ "$final" = "Download successful!" ] && [ "$rc" -eq 0 ]; then
    pass "$cfg: 64 KiB flash: $final"
    note "$cfg: 64 KiB flash over USB (dummy_hcd in software under emulation: indicative): $took ms, protocol floor $floor ms, ratio $(awk -v a=$took -v b=$floor 'BEGIN { printf "%.2f", a / b }'), $(awk -v a=$took -v b=$floor -v n=$blocks 'BEGIN { printf "%.2f", (a - b) / n }') ms per block above the floor"
    wait_for_nodes $normal_nodes || true
    last_action=flash64k
    state "mode normal" "image 65536 $(sha256sum data/image64k.cvok | cut -d ' ' -f 1)"
  else
    fail "$cfg: 64 KiB flash ended with '$final' (exit $rc)"
  fi
}

# One device configuration: the whole action table, then what crossed the link.
run_configuration() {
  cfg=$1 path=$2 measure=$3
  shift 3
  start_device "$@" || { stop_device; return 0; }
  k=$(keyboard_nodes)
  if [ "$k" -eq 1 ]; then pass "$cfg: one hidraw node is the keyboard"; else fail "$cfg: keyboard nodes: $k"; fi

  . /vm/actions.sh

  if fetch_state; then
    for line in "refused_outputs 0" "unanswered_inputs 0" "keyboard_requests 0"; do
      if grep -qx "$line" /tmp/counts; then pass "$cfg: $line"; else fail "$cfg: wanted $line"; fi
    done
    sed 's/^/    /' /tmp/counts
    [ "$path" != out ] || note "$cfg: GET_REPORT came before its output report had been read $(count_of get_report_before_output) times in $(count_of get_report_inputs)"
    set_reports=$(count_of set_report_outputs)
    out_reports=$(count_of out_endpoint_outputs)
    inputs=$(count_of get_report_inputs)
    if [ "$path" = out ] && [ "$set_reports" -eq 0 ] && [ "$out_reports" -eq "$inputs" ]; then
      pass "$cfg: every output report came over the interrupt OUT endpoint, every answer as GET_REPORT"
    elif [ "$path" = ep0 ] && [ "$out_reports" -eq 0 ] && [ "$set_reports" -eq "$inputs" ]; then
      pass "$cfg: every output report came as SET_REPORT, every answer as GET_REPORT"
    else
      fail "$cfg: output reports by SET_REPORT $set_reports, by OUT endpoint $out_reports, answers $inputs"
    fi
    if [ "$(count_of isp_enumerations)" -ge 1 ]; then
      pass "$cfg: the device left and came back as HID ISP and as the reader again"
    else
      fail "$cfg: the device never came back as HID ISP"
    fi
  else
    fail "$cfg: the device gave no final state"
  fi
  [ "$measure" = - ] || measure_link "$measure"
  stop_device
}

# The 64 KiB flash runs once, on the path the original platform always takes (SET_REPORT).
run_configuration usb-out-endpoint out exchange --out-endpoint
run_configuration usb-set-report ep0 exchange+flash
run_configuration usb-composite-keyboard out - --out-endpoint --composite-keyboard

# The remedy the troubleshooting guide gives for readers that mishandle the OUT endpoint: with the usbhid
# quirk that keeps output reports off interrupt endpoints, the device with an OUT endpoint
# gets its commands as SET_REPORT.
cfg=usb-out-endpoint-quirk
rmmod usbhid
insmod /lib/modules/usbhid.ko quirks=0x19f5:0x1009:0x40000
if start_device --out-endpoint; then
  act tavrix_set_default "Set Config Success!" tavrix-cli set
  if fetch_state && [ "$(count_of out_endpoint_outputs)" -eq 0 ] &&
    [ "$(count_of set_report_outputs)" -eq "$(count_of get_report_inputs)" ] &&
    [ "$(count_of set_report_outputs)" -gt 0 ]; then
    pass "$cfg: with the quirk every output report came as SET_REPORT"
  else
    fail "$cfg: with the quirk the output reports did not all come as SET_REPORT"
    sed 's/^/    /' /tmp/counts
  fi
fi
stop_device
rmmod usbhid
insmod /lib/modules/usbhid.ko

cfg=usb-name
name=$reader_name
if start_device --product "$name"; then check_non_ascii_name "$name" "$reader_name_listed"; fi
stop_device

# The test must catch a device that answers GET_REPORT with the previous exchange's answer.
cfg=usb-broken
if start_device --fault stale-answer; then
  rc=0
  tavrix-cli --trace set >/tmp/$cfg-set.out 2>/tmp/$cfg-set.trace || rc=$?
  final=$(tail -n 1 /tmp/$cfg-set.out)
  if [ "$final" = "Set Config Success!" ] && [ "$rc" -eq 0 ] &&
    cmp -s expected/tavrix_set_default.trace /tmp/$cfg-set.trace; then
    fail "$cfg: a device answering with the previous answer passed the Set check"
  else
    pass "$cfg: a device answering with the previous answer fails the Set check ('$final')"
  fi
fi
stop_device

. /vm/doctor_usb.sh

# --- Recordings: each run recorded with --record, every line sent out on the console for the
# host, which compares them with tests/recordings/ (run from /vm/recordings, so the recorded
# command lines name the files of its data/ folder as on the host).
cfg=usb-recordings
record() {
  name=$1
  shift
  rc=0
  (cd /vm/recordings && timeout 60 "$@" >/tmp/rec-$name.out 2>&1) || rc=$?
  if [ -s "/tmp/usb_$name.rec" ]; then
    pass "$cfg: $name recorded (exit $rc, $(wc -l <"/tmp/usb_$name.rec") lines)"
    sed "s|^|recording usb_$name.rec |" "/tmp/usb_$name.rec"
  else
    fail "$cfg: $name left no recording (exit $rc)"
    sed 's/^/    /' /tmp/rec-$name.out
  fi
}
if start_device; then
  record set tavrix-cli --record /tmp/usb_set.rec set --operation iso14443a --start-block 4 \
    --block-num 2 --key-value Enter
  record load tavrix-cli --record /tmp/usb_load.rec load data/two_scripts.cfg --slot 2 \
    --interval 32
  record interval tavrix-cli --record /tmp/usb_interval.rec interval 20
  record send tavrix-cli --record /tmp/usb_send.rec send "E0 03"
  # A command the reader does not know: it answers with an empty frame, which send shows. (This
  # reader refuses only malformed frames, which the programs never send; the refusals are
  # recorded on the in-process reader, sim_refused.rec and sim_flash_refused_midway.rec.)
  record unknown_command tavrix-cli --record /tmp/usb_unknown_command.rec send "7F 01"
  record flash_4k brennor-cli --record /tmp/usb_flash_4k.rec flash data/image4k.cvok
  wait_for_nodes $normal_nodes || true
  # The reader is pulled out while the blocks are written: once it has answered half of the
  # image's 128 blocks (counted by the reader itself, as the boot-mode search takes a varying
  # time).
  fetch_state && base=$(count_of get_report_inputs) || base=0
  (cd /vm/recordings && timeout 60 brennor-cli --record /tmp/usb_flash_vanishes.rec flash \
    data/image4k.cvok >/tmp/rec-vanish.out 2>&1) &
  flash=$!
  tries=0
  while [ $tries -lt 500 ] && fetch_state &&
    [ "$(count_of get_report_inputs)" -lt $((base + 64)) ]; do
    tries=$((tries + 1))
    usleep 10000
  done
  stop_sim
  wait "$flash" || true
  if [ -s /tmp/usb_flash_vanishes.rec ]; then
    pass "$cfg: flash_vanishes recorded ($(tail -n 2 /tmp/rec-vanish.out | head -n 1))"
    sed "s|^|recording usb_flash_vanishes.rec |" /tmp/usb_flash_vanishes.rec
  else
    fail "$cfg: flash_vanishes left no recording"
  fi
fi
stop_device
# --- Two readers at once, one on each controller, each with its own state. ------------------
# They list at different places, --reader-port chooses each, a flash of the second while the
# first sits in boot mode lands in the second only, and flash --all updates both at once.
cfg=usb-two-readers
port_a=usb-dummy_hcd.0-1
port_b=usb-dummy_hcd.1-1
sha_small=$(sha256sum data/image.cvok | cut -d ' ' -f 1)
sha_64k=$(sha256sum data/image64k.cvok | cut -d ' ' -f 1)
sha_64k_b=$(sha256sum data/image64k-b.cvok | cut -d ' ' -f 1)

# Runs one command from the data folder; it must end with MESSAGE and exit 0. Its wall time
# in milliseconds is left in $took.
step() {
  what=$1 message=$2
  shift 2
  start=$(uptime_ms)
  rc=0
  (cd data && timeout 120 "$@" >/tmp/$cfg-step.out 2>&1) || rc=$?
  took=$(($(uptime_ms) - start))
  final=$(tail -n 1 /tmp/$cfg-step.out)
  if [ "$final" = "$message" ] && [ "$rc" -eq 0 ]; then
    pass "$cfg: $what: $message"
    return 0
  fi
  fail "$cfg: $what: ended with '$final' (exit $rc), not '$message'"
  sed 's/^/    /' /tmp/$cfg-step.out
  return 1
}

# Lines the state of reader a or b must hold after WHAT.
holds() {
  which=$1 what=$2
  shift 2
  pid=$sim_a
  [ "$which" = a ] || pid=$sim_b
  if ! fetch_state "$pid" /tmp/state-$which; then
    fail "$cfg: $what: reader $which gave no state"
    return 0
  fi
  for line in "$@"; do
    if grep -qx "$line" /tmp/state-$which; then
      pass "$cfg: $what: reader $which holds '$line'"
    else
      fail "$cfg: $what: reader $which lacks '$line'"
      sed 's/^/    /' /tmp/state-$which
    fi
  done
}

# The place the kernel gives each hidraw node named NAME, without its interface, one a line.
places_of() {
  node_places | awk -F '\t' -v n="$1" '$2 == n { print $1 }' | sed 's,/input[0-9]*$,,' | sort -u
}

# After a run on every reader: one line a reader, in row order, each naming where that reader
# is and ending with MESSAGE.
reader_lines() {
  what=$1 message=$2
  printf '0\t%s\t%s\n1\t%s\t%s\n' "$port_a" "$message" "$port_b" "$message" >/tmp/$cfg-lines
  if grep '^[0-9]	' /tmp/$cfg-step.out | cut -f 1,3,4 | cmp -s - /tmp/$cfg-lines; then
    pass "$cfg: $what: one line for each reader, at its place"
  else
    fail "$cfg: $what: the readers' lines are not one for each, at its place"
    sed 's/^/    /' /tmp/$cfg-step.out
  fi
}

two_readers() {
  reader-sim-usb --udc dummy_udc.0 --state /tmp/state-a 2>>/tmp/$cfg-device.log &
  sim_a=$!
  reader-sim-usb --udc dummy_udc.1 --state /tmp/state-b 2>>/tmp/$cfg-device.log &
  sim_b=$!
  if ! wait_for_nodes 4; then
    fail "$cfg: the two readers' hidraw nodes did not appear ($(hidraw_count) present)"
    sed 's/^/    /' /tmp/$cfg-device.log
    return 0
  fi
  pass "$cfg: two readers appear, on two controllers"
  places=$(places_of "Simulated Reader" | tr '\n' ' ')
  if [ "$places" = "$port_a $port_b " ]; then
    pass "$cfg: the kernel places the readers at $port_a and $port_b"
  else
    fail "$cfg: the kernel places the readers at '$places'"
  fi

  # Every reader at once, each keeping its own state.
  step "--all interval" "2 readers: 2 succeeded, 0 failed" tavrix-cli --all interval 24
  reader_lines "--all interval" "Set Time Success!"
  holds a "--all interval" "interval 24"
  holds b "--all interval" "interval 24"

  rc=0
  tavrix-cli list >/tmp/$cfg-list.out 2>&1 || rc=$?
  if [ "$(grep -c '^3	' /tmp/$cfg-list.out)" -eq 2 ] &&
    grep -qxF "3	Simulated Reader	$port_a" /tmp/$cfg-list.out &&
    grep -qxF "3	Simulated Reader	$port_b" /tmp/$cfg-list.out && [ "$rc" -eq 0 ]; then
    pass "$cfg: the readers are listed at $port_a and $port_b"
  else
    fail "$cfg: the readers are not listed at $port_a and $port_b (exit $rc)"
    sed 's/^/    /' /tmp/$cfg-list.out
  fi

  step "set on $port_a" "Set Config Success!" tavrix-cli --reader-port "$port_a" set
  holds a "set on $port_a" "script 33220000" "started 1"
  holds b "set on $port_a" "started 0"
  step "interval on $port_b" "Set Time Success!" tavrix-cli --reader-port "$port_b" interval 20
  holds b "interval on $port_b" "interval 20"
  holds a "interval on $port_b" "interval 24"

  # Reader a is left in boot mode, as by an interrupted update; then reader b is updated.
  step "boot mode on $port_a" "Send Command Success!" tavrix-cli --reader-port "$port_a" send F2
  if ! wait_for_name "HID ISP" || ! wait_for_nodes 3; then
    fail "$cfg: reader a did not come back as HID ISP"
    return 0
  fi
  what="flash $port_b with a in boot mode"
  if step "$what" "Download successful!" brennor-cli --reader-port "$port_b" flash image64k.cvok; then
    one_ms=$took
    note "$cfg: 64 KiB flash of one reader over USB (dummy_hcd in software under emulation: indicative): $one_ms ms"
  fi
  holds b "$what" "mode normal" "image 65536 $sha_64k"
  holds a "$what" "mode boot" "image 0 -"

  # The reader left in boot mode is chosen by its port and written again.
  step "flash $port_a from boot mode" "Download successful!" \
    brennor-cli --reader-port "$port_a" flash image.cvok
  holds a "flash $port_a from boot mode" "mode normal" "image 100 $sha_small"
  wait_for_nodes 4 || fail "$cfg: reader a did not come back as the reader"

  what="flash --all"
  if step "$what" "2 readers: 2 succeeded, 0 failed" brennor-cli flash --all image64k-b.cvok; then
    reader_lines "$what" "Download successful!"
    note "$cfg: 64 KiB flash of two readers at once over USB (indicative): $took ms; one reader ${one_ms:-?} ms$([ -z "${one_ms:-}" ] || awk -v a="$took" -v b="$one_ms" 'BEGIN { printf ", ratio %.2f", a / b }')"
  fi
  holds a "$what" "mode normal" "image 65536 $sha_64k_b"
  holds b "$what" "mode normal" "image 65536 $sha_64k_b"
}

two_readers
kill "$sim_a" "$sim_b" 2>/dev/null || true
wait "$sim_a" "$sim_b" 2>/dev/null || true
wait_for_nodes 0 || fail "$cfg: the readers' hidraw nodes stayed after they ended"
if grep -q functionfs /proc/mounts || [ -n "$(ls /sys/kernel/config/usb_gadget)" ]; then
  fail "$cfg: the readers left their gadgets or FunctionFS mounts behind"
fi
