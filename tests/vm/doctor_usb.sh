# doctor over the USB stack: a configuration interface with an interrupt OUT endpoint (warn
# with the quirk line, then ok once the usbhid quirk is in force), one without (ok), and a
# user who may not open the reader (fail, with the rule hint). Sourced by guest_usb.sh.

# Runs a doctor command line and checks its exit code and that its output holds WANT.
doctor_has() {
  what=$1 want=$2 code=$3
  shift 3
  rc=0
  "$@" >/tmp/$cfg-doctor.out 2>&1 || rc=$?
  if grep -qF -- "$want" /tmp/$cfg-doctor.out && [ "$rc" -eq "$code" ]; then
    pass "$cfg: doctor $what"
  else
    fail "$cfg: doctor $what: wanted '$want' and exit $code, got exit $rc"
    sed 's/^/    /' /tmp/$cfg-doctor.out
  fi
}

cfg=usb-doctor-out-endpoint
if start_device --out-endpoint; then
  doctor_has "warns of the interrupt OUT endpoint" "warn  commands: " 0 tavrix-cli doctor
  doctor_has "gives the exact quirk line" \
    'fix: echo "options usbhid quirks=0x19f5:0x1009:0x40000" | sudo tee /etc/modprobe.d/' 0 \
    tavrix-cli doctor
  doctor_has "names where the reader is plugged in" ", plugged in at usb-dummy_hcd." 0 \
    brennor-cli doctor
  # No rules and no udev here: a user other than root may not open the node.
  mkdir -p /etc
  grep -q '^nobody:' /etc/passwd 2>/dev/null ||
    echo "nobody:x:65534:65534:nobody:/:/bin/sh" >>/etc/passwd
  doctor_has "fails for a user without access, with the rule hint" \
    "fix: install the package (sudo apt install ./tavrix-brennor_*.deb)" 1 \
    su -s /bin/sh nobody -c "PATH=$PATH tavrix-cli doctor"
fi
stop_device

cfg=usb-doctor-quirk
rmmod usbhid
insmod /lib/modules/usbhid.ko quirks=0x19f5:0x1009:0x40000
if start_device --out-endpoint; then
  doctor_has "finds the usbhid quirk in force" \
    "the usbhid quirk 0x19f5:0x1009:0x40000 sends commands as SET_REPORT" 0 tavrix-cli doctor
fi
stop_device
rmmod usbhid
insmod /lib/modules/usbhid.ko

cfg=usb-doctor-set-report
if start_device; then
  doctor_has "finds no interrupt OUT endpoint" \
    "its configuration interface has no interrupt OUT endpoint" 0 tavrix-cli doctor
fi
stop_device
