#!/usr/bin/env bash
# Runs the package's postinst and postrm against stand-ins for udevadm and ischroot and checks
# which udev calls they make, and that they never fail (a container or chroot has no udev).
set -euo pipefail
scripts="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

mkdir "$work/with-udevadm" "$work/without-udevadm"
cat >"$work/with-udevadm/udevadm" <<'STUB'
#!/bin/sh
echo "$*" >>"$CALLS"
case "$*" in
  "control --ping"*) [ "$UDEV_RUNNING" = yes ] ;;
  "control --reload") [ "$RELOAD_FAILS" != yes ] ;;
esac
STUB
for dir in with-udevadm without-udevadm; do
  printf '#!/bin/sh\n[ "$IN_CHROOT" = yes ]\n' >"$work/$dir/ischroot"
  chmod +x "$work/$dir"/*
done

ping='control --ping --timeout=10'
reload="$ping|control --reload|trigger --subsystem-match=hidraw --action=change|trigger --subsystem-match=input --sysname-match=event* --action=change"
failed=0
# script, argument, udevadm present, udev running, in a chroot, DPKG_ROOT, the reload fails,
# the udevadm calls expected: reload (ping, reload, trigger), ping (only) or none.
while IFS=, read -r script argument udevadm running chroot dpkg_root reload_fails expected; do
  case "$expected" in
    reload) want="$reload" ;;
    ping) want="$ping" ;;
    none) want="" ;;
  esac
  calls="$work/calls"
  : >"$calls"
  status=0
  env -i PATH="$work/$udevadm" CALLS="$calls" UDEV_RUNNING="$running" IN_CHROOT="$chroot" \
    RELOAD_FAILS="$reload_fails" ${dpkg_root:+DPKG_ROOT="$dpkg_root"} \
    /bin/sh "$scripts/$script" "$argument" >/dev/null 2>&1 || status=$?
  got="$(paste -sd'|' "$calls")"
  name="$script $argument ($udevadm, running: $running, chroot: $chroot, root: ${dpkg_root:-/}, reload fails: $reload_fails)"
  if [[ $status -ne 0 ]]; then
    echo "FAIL $name: exit $status"; failed=1
  elif [[ "$got" != "$want" ]]; then
    echo "FAIL $name: calls '$got', expected '$want'"; failed=1
  else
    echo "ok   $name"
  fi
done <<'CASES'
postinst,configure,with-udevadm,yes,no,,no,reload
postinst,configure,with-udevadm,yes,no,,yes,reload
postinst,configure,with-udevadm,no,no,,no,ping
postinst,configure,without-udevadm,yes,no,,no,none
postinst,configure,with-udevadm,yes,yes,,no,none
postinst,configure,with-udevadm,yes,no,/target,no,none
postinst,abort-upgrade,with-udevadm,yes,no,,no,none
postrm,remove,with-udevadm,yes,no,,no,reload
postrm,remove,with-udevadm,no,no,,no,ping
postrm,remove,without-udevadm,yes,no,,no,none
postrm,remove,with-udevadm,yes,yes,,no,none
postrm,purge,with-udevadm,yes,no,,no,none
postrm,upgrade,with-udevadm,yes,no,,no,none
CASES
exit $failed
