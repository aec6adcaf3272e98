#!/usr/bin/env bash
# Installs the build into a staging directory and checks that everything lands in place.
set -euo pipefail
build="$1" stage="$2" rules_dir="$3" programs="$4" version="$5" bash_completion="$6"
rm -rf "$stage"
DESTDIR="$stage" cmake --install "$build" --prefix /usr >/dev/null

failed=0
expect() {
  if [[ -e "$stage/$1" ]]; then echo "ok   $1"; else echo "MISSING $1"; failed=1; fi
}
fail() { echo "$1"; failed=1; }

rules="$stage/$rules_dir/60-tavrix-brennor.rules"
doc=usr/share/doc/tavrix-brennor
expect "$rules_dir/60-tavrix-brennor.rules"
expect "$doc/copyright"
expect "$doc/changelog.gz"
# bash-completion's directory as pkg-config names it (absolute), else under the prefix.
[[ "$bash_completion" == /* ]] && bash_completion="${bash_completion#/}" || bash_completion="usr/$bash_completion"
for program in ${programs//;/ }; do
  expect "$bash_completion/$program"
  expect "usr/share/fish/vendor_completions.d/$program.fish"
done
expect "usr/share/zsh/vendor-completions/_tavrix-cli"
for program in ${programs//;/ }; do
  expect "usr/bin/$program"
  expect "usr/share/man/man1/$program.1.gz"
done
windows=()
for window in tavrix brennor; do
  [[ ";$programs;" == *";$window;"* ]] || continue
  windows+=("$window")
  expect "usr/share/applications/$window.desktop"
  expect "usr/share/icons/hicolor/256x256/apps/$window.png"
done
((failed == 0)) || exit 1

# Manual pages compressed without a name or time stamp, so every build gives the same bytes.
for page in "$stage"/usr/share/man/man1/*; do
  # gzip header: deflate, no flags (so no name), time stamp 0, maximum compression.
  [[ "$(od -An -tx1 -N9 "$page" | tr -d ' \n')" == 1f8b08000000000002 ]] || fail "not gzip -9n: $page"
  zcat "$page" | grep -q '^\.TH ' || fail "not a manual page: $page"
done

# The licence travels in the copyright file; the newest changelog entry is this version.
grep -qx 'Files: \*' "$stage/$doc/copyright" && grep -qx 'License: Expat' "$stage/$doc/copyright" &&
  grep -q 'Permission is hereby granted' "$stage/$doc/copyright" ||
  fail "copyright file without the licence"
head -n 1 <(zcat "$stage/$doc/changelog.gz") | grep -q "^tavrix-brennor ($version) " ||
  fail "changelog does not start at $version"

if ((${#windows[@]})); then
  desktop-file-validate "$stage"/usr/share/applications/*.desktop && echo "ok   desktop files valid" ||
    failed=1
  metainfo=("$stage"/usr/share/metainfo/*.metainfo.xml)
  [[ ${#metainfo[@]} -eq ${#windows[@]} ]] || fail "expected ${#windows[@]} metainfo files"
  appstreamcli validate --no-net "${metainfo[@]}" && echo "ok   metainfo valid" || failed=1
  for file in "${metainfo[@]}"; do
    grep -q "<release version=\"$version\"" "$file" || fail "no release $version in $file"
  done
  # Every reader the rules grant is announced to software centres by one of the windows.
  while read -r vendor product; do
    if [[ "$product" == '*' ]]; then alias="usb:v${vendor}p*"; else alias="usb:v${vendor}p${product}d*"; fi
    if grep -qF "<modalias>$alias</modalias>" "${metainfo[@]}"; then echo "ok   $alias"; else
      fail "no metainfo provides $alias"
    fi
  done < <(sed -nE 's/.*KERNELS=="0003:([0-9A-F]{4}):(\*|[0-9A-F]{4})[.*]*".*/\1 \2/p' "$rules")
fi

# No world-writable modes: access goes through the logged-in user's ACL only.
if grep -E 'MODE="?0?[0-7][0-7][2367]' "$rules"; then
  fail "world-writable MODE in the udev rules"
fi
exit $failed
