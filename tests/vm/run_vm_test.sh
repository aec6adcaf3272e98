#!/usr/bin/env bash
# Runs tavrix-cli and brennor-cli on their hidapi backend against the simulated reader inside a
# QEMU guest, and compares every action's report trace with the same action on the in-process
# simulated reader. Two suites:
#   uhid  the reader presented through /dev/uhid (HID core and hidraw, no USB): the fast one;
#         also what it types on its keyboard, watched through evdev
#   usb   the reader as a USB device (configfs and FunctionFS on dummy_hcd) reached through the
#         kernel's USB HID driver, in three device configurations
#
#   run_vm_test.sh --suite uhid|usb --work DIR --kernel-cache DIR --sim PATH --tavrix PATH
#                  --brennor PATH [--timer PATH] [--key-reader PATH]
#
# Exit: 0 all guest checks passed, 1 a check failed or the guest gave no result,
# 77 the kernel package could not be obtained (the test is skipped).
set -euo pipefail

SKIP=77
here="$(cd "$(dirname "$0")" && pwd)"
suite="" work="" cache="" sim="" tavrix="" brennor="" timer="" key_reader=""
while (($#)); do
  case "$1" in
    --suite) suite="$2" ;;
    --work) work="$2" ;;
    --kernel-cache) cache="$2" ;;
    --sim) sim="$2" ;;
    --tavrix) tavrix="$2" ;;
    --brennor) brennor="$2" ;;
    --timer) timer="$2" ;;
    --key-reader) key_reader="$2" ;;
    *) echo "run_vm_test: unknown argument $1" >&2; exit 2 ;;
  esac
  shift 2
done
[[ "$suite" == uhid || "$suite" == usb ]] && [[ -n "$work" && -n "$cache" && -n "$sim" && -n "$tavrix" && -n "$brennor" ]] || {
  echo "usage: run_vm_test.sh --suite uhid|usb --work DIR --kernel-cache DIR --sim PATH --tavrix PATH --brennor PATH [--timer PATH] [--key-reader PATH]" >&2
  exit 2
}
cache="${TB_VM_KERNEL_CACHE:-$cache}"
# The reference runs work from inside the data folder.
work=$(realpath -m "$work") cache=$(realpath -m "$cache") sim=$(realpath "$sim")
tavrix=$(realpath "$tavrix")
brennor=$(realpath "$brennor")
[[ -z "$timer" ]] || timer=$(realpath -m "$timer")
[[ -z "$key_reader" ]] || key_reader=$(realpath -m "$key_reader")

for tool in qemu-system-x86_64 busybox cpio dpkg-deb apt-get timeout gzip flock; do
  command -v "$tool" >/dev/null || {
    echo "run_vm_test: $tool is missing (scripts/setup.sh installs it)" >&2
    exit 1
  }
done

# The modules each suite loads, in load order: the package ships no modules.dep.
declare -A suite_modules=(
  [uhid]="evdev hid uhid hid-generic"
  [usb]="configfs usb-common usbcore udc-core libcomposite usb_f_fs dummy_hcd hid usbhid hid-generic"
)
all_modules="configfs usb-common usbcore udc-core libcomposite usb_f_fs dummy_hcd evdev hid uhid hid-generic usbhid"
# Module parameters: two emulated controllers, each its own bus and device controller, so two
# readers are plugged in at once.
declare -A module_params=([dummy_hcd]="num=2")

# --- The kernel: Debian's current image and the modules of both suites, cached per package. --

is_root() { [[ $(id -u) -eq 0 ]]; }

kernel_package_name() {
  apt-cache depends linux-image-amd64 2>/dev/null |
    awk '/Depends: linux-image-[0-9]/ { print $2; exit }'
}

# Downloads and unpacks one kernel package into $cache/$1; false when it cannot.
fetch_kernel() {
  local pkg="$1" dl="$cache/download"
  rm -rf "$dl" && mkdir -p "$dl"
  if ! (cd "$dl" && apt-get download "$pkg" >/dev/null 2>&1); then
    is_root || return 1
    apt-get update -qq >/dev/null 2>&1 || return 1
    (cd "$dl" && apt-get download "$pkg" >/dev/null 2>&1) || return 1
  fi
  dpkg-deb -x "$dl"/*.deb "$dl/root" || return 1
  local dest="$cache/$pkg"
  rm -rf "$dest" && mkdir -p "$dest"
  cp "$dl"/root/boot/vmlinuz-* "$dest/vmlinuz" || return 1
  local mod file
  for mod in $all_modules; do
    file=$(find "$dl/root/lib/modules" -name "$mod.ko*" | head -n1)
    [[ -n "$file" ]] || return 1
    case "$file" in
      *.ko.xz) xz -dc "$file" >"$dest/$mod.ko" ;;
      *.ko.zst) zstd -qdc "$file" >"$dest/$mod.ko" ;;
      *.ko) cp "$file" "$dest/$mod.ko" ;;
      *) return 1 ;;
    esac
  done
  rm -rf "$dl"
  touch "$dest/.complete"
}

# A cached kernel serves a suite when it has the suite's modules (older caches hold the uhid
# ones only; a new download unpacks them all).
cache_complete() {
  local mod
  [[ -f "$1/.complete" ]] || return 1
  for mod in ${suite_modules[$suite]}; do [[ -f "$1/$mod.ko" ]] || return 1; done
}

newest_cached_kernel() {
  local d best=""
  for d in "$cache"/linux-image-*/; do
    cache_complete "${d%/}" && best="${d%/}"
  done
  echo "$best"
}

mkdir -p "$cache"
# Both suites may start at once on one cache: one looks and downloads at a time, the other
# then finds the kernel there.
exec 9>"$cache/.lock"
flock 9
pkg=$(kernel_package_name || true)
if [[ -z "$pkg" ]] && is_root; then
  apt-get update -qq >/dev/null 2>&1 || true
  pkg=$(kernel_package_name || true)
fi
kernel=""
if [[ -n "$pkg" ]] && cache_complete "$cache/$pkg"; then
  kernel="$cache/$pkg"
elif [[ -n "$pkg" ]]; then
  echo "run_vm_test: downloading $pkg ..."
  if fetch_kernel "$pkg"; then kernel="$cache/$pkg"; fi
fi
# Offline, an earlier download still serves.
[[ -n "$kernel" ]] || kernel=$(newest_cached_kernel)
if [[ -z "$kernel" ]]; then
  if [[ -z "$pkg" ]]; then
    why="apt-cache depends linux-image-amd64 names no kernel image package"
  else
    why="apt-get download $pkg failed"
  fi
  echo "run_vm_test: SKIPPED: no Debian kernel image could be obtained ($why)"
  exit $SKIP
fi
flock -u 9
echo "run_vm_test: kernel $(basename "$kernel")"

# --- Reference runs on the in-process simulated reader. --------------------------------------

rm -rf "$work" && mkdir -p "$work/expected" "$work/data"
cp "$here"/data/* "$work/data/"
# A 100-byte image: three whole blocks and one of 4 bytes, ending in the chip tag "N32 ".
{
  for i in $(seq 0 95); do printf "\\$(printf '%03o' $(((i * 7 + 3) % 256)))"; done
  printf 'N32 '
} >"$work/data/image.cvok"
# A 64 KiB image for the timing of a flash over USB: 2,048 blocks.
{
  head -c 65532 < <(yes 'tavrix-brennor flash timing ' | tr -d '\n')
  printf 'N32 '
} >"$work/data/image64k.cvok"
# Another 64 KiB image, for the flash of two readers at once: both must end up holding it.
{
  head -c 65532 < <(yes 'a second image for every reader ' | tr -d '\n')
  printf 'N32 '
} >"$work/data/image64k-b.cvok"

declare -A program_path=([tavrix-cli]="$tavrix" [brennor-cli]="$brennor")

# The scripts the reader holds after an action's reports, from its trace: Delete Scripts
# (E3 A5 01) clears them and every Load Script (E4) adds its data.
scripts_from_trace() {
  awk '
    function nibble(c) { return index("0123456789ABCDEF", c) - 1 }
    function hex(s) { return nibble(substr(s, 1, 1)) * 16 + nibble(substr(s, 2, 1)) }
    $1 == ">" && $2 == "00" {
      len = hex($3) * 256 + hex($4)
      if ($6 == "E3" && len == 6 && $7 == "A5" && $8 == "01") { n = 0; touched = 1 }
      if ($6 == "E4" && len >= 4 && len <= 63) {
        data = ""
        for (i = 7; i <= len + 2; i++) data = data $i
        script[n++] = data
        touched = 1
      }
    }
    END {
      if (!touched) exit
      print "scripts " n
      for (i = 0; i < n; i++) print "script " script[i]
    }'
}

reference_run() {
  local name="$1" message="$2" program="$3"
  shift 3
  local path="${program_path[$program]:-}"
  local rc=0
  (cd "$work/data" && "$path" --simulate --trace "$@" >"$work/expected/$name.out" \
    2>"$work/expected/$name.trace") || rc=$?
  echo "$rc" >"$work/expected/$name.rc"
  if [[ "$(tail -n1 "$work/expected/$name.out")" != "$message" ]]; then
    echo "run_vm_test: reference run of $name ended with '$(tail -n1 "$work/expected/$name.out")'," \
      "not '$message'" >&2
  fi
  scripts_from_trace <"$work/expected/$name.trace" >"$work/expected/$name.scripts"
}
# Each reference run has its own simulated reader and mostly waits, so they run side by side.
act() { reference_run "$@" & }
state() { :; }
image_sha=""

echo "run_vm_test: reference runs on the in-process simulated reader ..."
# shellcheck source=actions.sh
source "$here/actions.sh"
wait

# --- The initramfs. ---------------------------------------------------------------------------

root="$work/initramfs"
mkdir -p "$root"/{bin,dev,proc,sys,tmp,vm/bin,lib/modules}
cp "$(command -v busybox)" "$root/bin/busybox"
ln -s busybox "$root/bin/sh"
for mod in ${suite_modules[$suite]}; do
  cp "$kernel/$mod.ko" "$root/lib/modules/"
done
for mod in ${suite_modules[$suite]}; do
  echo "$mod ${module_params[$mod]:-}"
done >"$root/vm/modules"
cp "$here/guest_init.sh" "$root/init"
cp "$here/guest_$suite.sh" "$here/actions.sh" "$here/doctor_usb.sh" "$root/vm/"
chmod +x "$root/init"
cp -r "$work/expected" "$work/data" "$root/vm/"
mkdir -p "$root/vm/recordings"
cp -r "$here/../recordings/data" "$root/vm/recordings/"

binaries=("$sim" "$tavrix")
[[ -n "$brennor" && -x "$brennor" ]] && binaries+=("$brennor")
[[ -n "$timer" && -x "$timer" ]] && binaries+=("$timer")
[[ -n "$key_reader" && -x "$key_reader" ]] && binaries+=("$key_reader")
for bin in "${binaries[@]}"; do
  cp "$bin" "$root/vm/bin/"
  # Every library at the path the dynamic loader looks for it.
  while read -r lib; do
    mkdir -p "$root$(dirname "$lib")"
    cp -L "$lib" "$root$lib"
  done < <(ldd "$bin" | awk '$2 == "=>" && $3 ~ /^\// { print $3 } $1 ~ /^\// { print $1 }')
done
# The C.UTF-8 locale every Debian system has (libc-bin): what a program falls back to when the
# environment names no locale.
if [[ -d /usr/lib/locale/C.utf8 ]]; then
  mkdir -p "$root/usr/lib/locale"
  cp -r /usr/lib/locale/C.utf8 "$root/usr/lib/locale/"
fi
(cd "$root" && find . | cpio -o -H newc --quiet | gzip -1) >"$work/initramfs.cpio.gz"

# --- The guest run. ---------------------------------------------------------------------------

echo "run_vm_test: booting the guest ($suite suite) ..."
declare -A suite_timeout=([uhid]=240 [usb]=420)
start=$(date +%s)
rc=0
# Software emulation: hardware acceleration may be offered and still hang the guest.
# Unknown key=value words on the kernel command line reach /init as environment variables.
# no_timer_check: on a loaded host the emulated timer can look dead during the kernel's own
# check, which then panics ("IO-APIC + timer doesn't work") before the suite starts.
timeout "${TB_VM_TIMEOUT:-${suite_timeout[$suite]}}" qemu-system-x86_64 -accel tcg -machine q35 \
  -m 256 -smp 1 -nodefaults -no-user-config -display none -serial stdio -no-reboot \
  -device isa-debug-exit,iobase=0xf4,iosize=0x04 \
  -kernel "$kernel/vmlinuz" -initrd "$work/initramfs.cpio.gz" \
  -append "console=ttyS0 quiet panic=-1 no_timer_check tb_suite=$suite" </dev/null | tee "$work/guest.log" ||
  rc=${PIPESTATUS[0]}
echo "run_vm_test: guest ran $(($(date +%s) - start)) s"
# The measurements again, where a reader of the test's output finds them.
grep '^time - ' "$work/guest.log" | sed 's/^time - /run_vm_test: /' || true

# The guest's recordings, compared with the committed ones with their times left out (and the
# boot-mode search's retries, which depend on how fast the kernel enumerates the device). The
# reader pulled out during a flash leaves it at a different block every time: that recording
# is kept, not compared. TB_RENEW_RECORDINGS=1 copies the recordings into tests/recordings/.
recordings_ok=1
mkdir -p "$work/recordings"
rm -f "$work/recordings"/*.rec
tr -d '\r' <"$work/guest.log" | awk '$1 == "recording" {
  file = $2; sub(/^recording [^ ]+ /, ""); print > (dir "/" file) }' dir="$work/recordings"
comparable() {
  awk '/^[0-9]+\.[0-9]+ / { $1 = "" } { print }' "$1" |
    awk '$0 == " - wait 500" { print; searching = 1; next }
      searching && ($0 == " - wait 250" || $2 == "enumerate" || $2 == "device") { next }
      { searching = 0; print }'
}
for rec in "$work/recordings"/*.rec; do
  [[ -e "$rec" ]] || continue
  name=$(basename "$rec")
  committed="$here/../recordings/$name"
  if [[ "${TB_RENEW_RECORDINGS:-0}" = 1 ]]; then
    cp "$rec" "$committed"
    echo "run_vm_test: recording $name renewed in tests/recordings/"
  elif [[ "$name" = *vanishes* ]]; then
    echo "run_vm_test: recording $name made (not compared: the reader vanishes at another block each time)"
  elif [[ ! -f "$committed" ]]; then
    echo "run_vm_test: FAILED: recording $name is not in tests/recordings/ (TB_RENEW_RECORDINGS=1 puts it there)"
    recordings_ok=0
  elif ! diff -u <(comparable "$committed") <(comparable "$rec") >"$work/recordings/$name.diff"; then
    echo "run_vm_test: FAILED: recording $name differs from tests/recordings/$name:"
    head -n 30 "$work/recordings/$name.diff" | sed 's/^/    /'
    recordings_ok=0
  else
    echo "run_vm_test: recording $name as committed"
  fi
done
[[ "$rc" != 1 || "$recordings_ok" = 1 ]] || rc=3

# isa-debug-exit turns the guest's value v into (v << 1) | 1.
case "$rc" in
  1) echo "run_vm_test: PASSED"; exit 0 ;;
  3) echo "run_vm_test: FAILED: the guest reported failed checks"; exit 1 ;;
  124) echo "run_vm_test: FAILED: the guest did not finish in time"; exit 1 ;;
  *) echo "run_vm_test: FAILED: the guest ended without a result (qemu exit $rc)"; exit 1 ;;
esac
