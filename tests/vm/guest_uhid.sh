# The uhid suite: the reader and its keyboard collection as two uhid devices (HID core and
# hidraw, no USB), and what the reader types on its keyboard, read back through the kernel's
# input layer. Sourced by guest_init.sh.

normal_nodes=2  # the reader and its keyboard collection
cfg=uhid
location=reader-sim-uhid-1  # the simulator's own place when given none
card=04A1B2C3  # the card the simulator types on SIGUSR2
reader-sim-uhid --keyboard --card $card --state /tmp/state --counts /tmp/counts &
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

# --- What the reader types: tavrix-cli watch over the kernel's input layer -------------------
# One watch holds the reader's keyboard while, for a few output choices in turn, `set` writes
# them and the simulator types the card: each card's line must show the text those choices
# mean for it (written out here, not computed). Meanwhile another reader of the same input
# node must get none of the keys; with no watch running it gets them all, which shows that it
# would have seen them.

# The input (evdev) nodes of the reader's keyboard: hid-input gives each the place of its HID
# device.
keyboard_event_nodes() {
  for d in /sys/class/input/event*; do
    if [ "$(cat "$d/device/phys" 2>/dev/null)" = "$location/input0" ]; then
      echo "/dev/input/${d##*/}"
    fi
  done
}
# True when process $1 has the node $2 open.
holds_open() {
  for fd in /proc/"$1"/fd/*; do
    [ "$(readlink "$fd" 2>/dev/null)" != "$2" ] || return 0
  done
  return 1
}
# Waits up to 10 s until process $1 has the node $2 open; false when it ends first.
wait_until_open() {
  tries=0
  until holds_open "$1" "$2"; do
    tries=$((tries + 1))
    [ $tries -le 200 ] && kill -0 "$1" 2>/dev/null || return 1
    usleep 50000
  done
}
# Waits up to 10 s until FILE has N lines.
wait_for_lines() {
  tries=0
  until [ "$(wc -l <"$1")" -ge "$2" ]; do
    tries=$((tries + 1))
    [ $tries -le 200 ] || return 1
    usleep 50000
  done
}
# Sets the output choices SETARGS and presents the card to the watch running; WANT is the text
# the choices mean, KEYS its number of keys.
cards=0
present_card() {
  name=$1 want=$2 keys=$3
  shift 3
  cards=$((cards + 1))
  rc=0
  tavrix-cli set "$@" >/tmp/$cfg-$name-set.out 2>&1 || rc=$?
  if [ "$rc" -ne 0 ]; then
    fail "$cfg: $name: set $* ended with '$(tail -n 1 /tmp/$cfg-$name-set.out)' (exit $rc)"
    return 0
  fi
  kill -USR2 "$sim"
  # The whole line: keys that came faster than the interval would make too_fast true.
  line="{\"card\":$cards,\"complete\":true,\"text\":\"$want\",\"keys\":$keys,\"layout\":null,\"layout_text\":\"$want\",\"layout_differs\":false,\"layouts\":\[\],\"shortest_pause_ms\":[0-9.]*,\"median_pause_ms\":[0-9.]*,\"key_interval_ms\":$interval_ms,\"too_fast\":false}"
  if wait_for_lines /tmp/$cfg.out $cards &&
    sed -n "${cards}p" /tmp/$cfg.out | grep -qx "$line"; then
    pass "$cfg: $name: watch shows card $cards as $want, no faster than the key interval"
  else
    fail "$cfg: $name: watch did not show card $cards as $want"
    sed 's/^/    /' /tmp/$cfg.out
  fi
}

cfg=uhid-watch
watch_start=$(uptime_ms)
kbd=$(keyboard_event_nodes)
if [ -n "$kbd" ] && [ "$(echo "$kbd" | wc -l)" -eq 1 ] && [ -c "$kbd" ]; then
  pass "$cfg: the reader's keyboard has one input node, $kbd"
  interval_ms=""
  if fetch_state; then
    # The key interval in 100 us, shown in ms with one decimal.
    i=$(awk '$1 == "interval" { print $2 }' /tmp/state)
    interval_ms=$((i / 10)).$((i % 10))
  fi
  vm-key-reader "$kbd" 1 60000 >/tmp/$cfg-other.out 2>&1 &
  other=$!
  : >/tmp/$cfg.out
  tavrix-cli watch --count 3 --timeout 60 --json >/tmp/$cfg.out 2>/tmp/$cfg.err &
  watcher=$!
  if wait_until_open $other "$kbd" && wait_until_open $watcher "$kbd"; then
    usleep 200000 # watch takes the node right after opening it
    present_card decimal-enter "77705923<Enter>" 9 --format decimal --key-value Enter
    present_card hex-reverse-small-tab "c3b2a104<Tab>" 9 --format hexadecimal \
      --order reverse --letter small --key-value Tab
    present_card bytes-1-2-space "A1B2<Space>" 5 --start-position 1 --length 2 \
      --key-value Space
  else
    fail "$cfg: watch and the other reader did not both open $kbd"
  fi
  # Three lines: watch ends by itself (an interrupt now could come after it gave Ctrl-C back).
  [ "$(wc -l </tmp/$cfg.out)" -ge 3 ] || kill -INT $watcher 2>/dev/null || true
  rc=0
  wait $watcher || rc=$?
  kill $other 2>/dev/null || true
  wait $other || true
  if [ "$rc" -eq 0 ] && [ "$(tail -n 1 /tmp/$cfg.err)" = "tavrix-cli: 3 cards seen." ] &&
    ! grep -q "another program holds" /tmp/$cfg.err; then
    pass "$cfg: watch held the reader's keyboard and saw 3 cards"
  else
    fail "$cfg: watch ended with exit $rc"
    sed 's/^/    /' /tmp/$cfg.err
  fi
  if grep -qx "presses 0" /tmp/$cfg-other.out; then
    pass "$cfg: no other reader of $kbd got a key while watch held it"
  else
    fail "$cfg: another reader of $kbd got keys while watch held it"
    sed 's/^/    /' /tmp/$cfg-other.out
  fi
  # No watch: the other reader gets every key of the last choice.
  vm-key-reader "$kbd" 5 10000 >/tmp/$cfg-unheld.out 2>&1 &
  other=$!
  if wait_until_open $other "$kbd"; then kill -USR2 "$sim"; fi
  wait $other || true
  if [ "$(cat /tmp/$cfg-unheld.out)" = "$(printf 'presses 5\ntext A1B2<Space>')" ]; then
    pass "$cfg: with no watch, another reader of $kbd gets the card's keys"
  else
    fail "$cfg: with no watch, another reader of $kbd did not get A1B2<Space>"
    sed 's/^/    /' /tmp/$cfg-unheld.out
  fi
else
  fail "$cfg: the reader's keyboard has no single input node ('$kbd'; is evdev loaded?)"
fi
note "the watch checks took $(($(uptime_ms) - watch_start)) ms"
cfg=uhid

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

# Every action above that changed the reader left its row, ok, in the default history of the
# user who ran it (root here, whose HOME the kernel sets to /): created for that user alone,
# and listed by `history` with the reader's place.
cfg=uhid-history
history_file="${XDG_STATE_HOME:-${HOME:-/}/.local/state}/tavrix-brennor/history.sqlite3"
if [ -f "$history_file" ] && [ "$(stat -c %a "$history_file")" = 600 ]; then
  pass "$cfg: the real reader's actions made $history_file, mode 600"
else
  fail "$cfg: no history file $history_file (mode $(stat -c %a "$history_file" 2>/dev/null))"
fi
rc=0
tavrix-cli history >/tmp/$cfg.out 2>&1 || rc=$?
tab=$(printf '\t')
for want in "interval${tab}reader-sim-uhid-1${tab}Simulated Reader${tab}ok${tab}interval 20" \
  "send${tab}reader-sim-uhid-1${tab}Simulated Reader${tab}ok${tab}command E0 03" \
  "set${tab}reader-sim-uhid-1${tab}Simulated Reader${tab}ok${tab}--operation iso14443a " \
  "load${tab}reader-sim-uhid-1${tab}Simulated Reader${tab}ok${tab}slot 2, interval 32, " \
  "flash${tab}reader-sim-uhid-1${tab}Simulated Reader${tab}ok${tab}100 bytes, sha256 $image_sha" \
  "flash${tab}$place${tab}HID ISP${tab}ok${tab}100 bytes"; do
  if [ "$rc" -eq 0 ] && grep -qF "$tab$want" /tmp/$cfg.out; then
    pass "$cfg: history lists '$(echo "$want" | cut -f 1,2)'"
  else
    fail "$cfg: history lacks '$want' (exit $rc)"
    sed 's/^/    /' /tmp/$cfg.out
  fi
done
