#!/bin/sh
# Runs a window test where a screen reader would listen: an X display, a D-Bus session and the
# accessibility bus on it, so Qt hands its accessibility events on instead of dropping them (as
# it does while no screen reader has asked for them: hence ALWAYS_ON).
#   on_accessibility_bus.sh TEST_PROGRAM [TEST_FUNCTIONS...]
set -eu
exec xvfb-run -a dbus-run-session -- sh -c '
  /usr/libexec/at-spi-bus-launcher --launch-immediately >/dev/null 2>&1 &
  launcher=$!
  sleep 2
  QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 "$@"
  status=$?
  kill "$launcher" 2>/dev/null
  exit $status
' sh "$@"
