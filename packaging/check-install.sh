#!/usr/bin/env bash
# Installs the build into a staging directory and checks that everything lands in place.
set -euo pipefail
build="$1" stage="$2" rules_dir="$3" programs="$4"
rm -rf "$stage"
DESTDIR="$stage" cmake --install "$build" --prefix /usr >/dev/null

failed=0
expect() {
  if [[ -e "$stage/$1" ]]; then echo "ok   $1"; else echo "MISSING $1"; failed=1; fi
}
expect "$rules_dir/60-tavrix-brennor.rules"
expect usr/share/applications/tavrix.desktop
expect usr/share/applications/brennor.desktop
expect usr/share/icons/hicolor/256x256/apps/tavrix.png
expect usr/share/icons/hicolor/256x256/apps/brennor.png
expect usr/share/man/man1/tavrix-cli.1
expect usr/share/man/man1/brennor-cli.1
for program in ${programs//;/ }; do expect "usr/bin/$program"; done

desktop-file-validate "$stage"/usr/share/applications/*.desktop && echo "ok   desktop files valid" || failed=1
# No world-writable modes: access goes through the logged-in user's ACL only.
if grep -E 'MODE="?0?[0-7][0-7][2367]' "$stage/$rules_dir/60-tavrix-brennor.rules"; then
  echo "world-writable MODE in the udev rules"; failed=1
fi
exit $failed
