#!/usr/bin/env bash
# The MSI as an administrator deploys it, in a fresh Wine prefix: a silent install, the
# installed command-line programs run, the uninstall entry filled, the same package again and
# a rebuild of it, a higher version over it, a lower one refused, and a silent removal that
# leaves nothing behind; then the same in a folder of the administrator's choice; and the
# File table's versions.
#   tests/windows/msi_install_test.sh [WINDOWS_BUILD_DIR]
# The build's `cpack` must have made the MSI.
set -euo pipefail
source_dir="$(cd "$(dirname "$0")/../.." && pwd)"
windows="$(cd "${1:-$source_dir/build/windows}" && pwd)"

fail() {
  echo "msi_install_test: $*" >&2
  exit 1
}

msi="$(ls "$windows"/tavrix-brennor-*-windows-x64.msi 2>/dev/null | head -n 1)"
[[ -f "$msi" ]] || fail "no MSI in $windows: run cpack there first"
config="$windows/CPackConfig.cmake"
version="$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$config")"
vendor="$(sed -n 's/^set(CPACK_PACKAGE_VENDOR "\(.*\)")$/\1/p' "$config")"
[[ "$version" =~ ^([0-9]+)\.([0-9]+)\.([0-9]+)$ ]] || fail "no version in $config"
higher="${BASH_REMATCH[1]}.${BASH_REMATCH[2]}.$((BASH_REMATCH[3] + 1))"

work="$(mktemp -d)"
export WINEPREFIX="$work/prefix"
mkdir "$WINEPREFIX"
export WINEDEBUG=-all
# No .NET or HTML engine, and no menu entries on the host's desktop for the shortcuts.
export WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe="
wine="$(command -v wine64 || echo /usr/lib/wine/wine64)"
[[ -x "$wine" ]] || wine="$(command -v wine)"
cleanup() {
  WINEPREFIX="$work/prefix" wineserver -k 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# The same files packaged again: as this version (a rebuild has a new product code) and as
# the next patch release.
cmake --install "$windows" --prefix "$work/stage" >/dev/null
package() {
  cmake -DCPACK_TEMPORARY_DIRECTORY="$work/stage" -DCPACK_PACKAGE_VERSION="$1" \
    -DCPACK_PACKAGE_VENDOR="$vendor" -DTB_MSI_OUTPUT="$2" \
    -P "$source_dir/packaging/windows/msi.cmake"
}
package "$version" "$work/rebuilt.msi"
package "$higher" "$work/higher.msi"

wineserver -p >/dev/null 2>&1 </dev/null
"$wine" wineboot --init >/dev/null 2>&1 </dev/null

# msiexec's exit code, with the package given as a Windows path. It returns when the
# installer has finished; the bound only catches a hung one.
msiexec() {  # msiexec ACTION PACKAGE [PROPERTY=VALUE...]
  local action="$1" package="$2" status=0
  shift 2
  timeout 300 "$wine" msiexec "$action" "$("$wine" winepath -w "$package" 2>/dev/null)" /qn "$@" \
    >/dev/null 2>&1 </dev/null || status=$?
  echo "$status"
}

folder="$WINEPREFIX/drive_c/Program Files/Tavrix and Brennor"
# Windows puts the shortcuts of a per-machine package in the common Start menu; Wine's
# installer ignores ALLUSERS there and uses the installing user's. Either one, not both.
menus=("$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Tavrix and Brennor"
  "$WINEPREFIX/drive_c/users/$(id -un)/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Tavrix and Brennor")
uninstall='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall'

# The uninstall entries naming the product, one "KEY|VERSION|PUBLISHER" line each.
entries() {
  "$wine" reg query "$uninstall" /s 2>/dev/null | tr -d '\r' | awk '
    /^HKEY_/ { if (name == "Tavrix and Brennor") print key "|" ver "|" pub; key = $0; name = ver = pub = "" }
    $1 == "DisplayName" { sub(/^ *DisplayName +REG_SZ +/, ""); name = $0 }
    $1 == "DisplayVersion" { sub(/^ *DisplayVersion +REG_SZ +/, ""); ver = $0 }
    $1 == "Publisher" { sub(/^ *Publisher +REG_SZ +/, ""); pub = $0 }
    END { if (name == "Tavrix and Brennor") print key "|" ver "|" pub }'
}

expect_installed() {
  local want="$1" list
  for file in tavrix.exe brennor.exe tavrix-cli.exe brennor-cli.exe README.md LICENSE.txt; do
    [[ -f "$folder/$file" ]] || fail "$file not installed"
  done
  local menu found=0
  for menu in "${menus[@]}"; do
    [[ -f "$menu/Tavrix.lnk" && -f "$menu/Brennor.lnk" ]] && found=$((found + 1))
  done
  [[ $found == 1 ]] || fail "expected the Tavrix and Brennor shortcuts in one Start menu, found $found"
  list="$(entries)"
  [[ "$(grep -c . <<<"$list")" == 1 ]] || fail "expected one uninstall entry, found: ${list:-none}"
  [[ "$list" == *"|$want|$vendor" ]] || fail "uninstall entry $list, expected version $want by $vendor"
}

# The signing policy where Group Policy puts it: "RequireSignedImages 0x1", or nothing.
policy='HKLM\SOFTWARE\Policies\Tavrix-Brennor'
signing_policy() {
  "$wine" reg query "$policy" /v RequireSignedImages 2>/dev/null | tr -d '\r' |
    awk '$1 == "RequireSignedImages" { print $1, $3 }'
}

# The history's event source in the Application log: "NAME VALUE" lines, or nothing.
event_log='HKLM\SYSTEM\CurrentControlSet\Services\EventLog\Application\Tavrix-Brennor'
event_source() {
  "$wine" reg query "$event_log" 2>/dev/null | tr -d '\r' |
    sed -n 's/^ *\(EventMessageFile\|TypesSupported\) \+REG_[A-Z_]\+ \+/\1 /p'
}

[[ "$(msiexec /i "$msi")" == 0 ]] || fail "silent install of $version failed"
expect_installed "$version"
first_entry="$(entries | cut -d'|' -f1)"
[[ -z "$(signing_policy)" ]] || fail "a plain install set the signing policy: $(signing_policy)"

# The installed programs run from where the installer put them.
installed='C:\Program Files\Tavrix and Brennor'
[[ "$(event_source)" == "EventMessageFile $installed\tavrix-cli.exe"$'\n'"TypesSupported 0x7" ]] ||
  fail "the event source is not registered as expected: '$(event_source)'"
out="$("$wine" "$installed\\tavrix-cli.exe" --simulate list </dev/null | tr -d '\r')"
grep -F 'Simulated Reader' <<<"$out" >/dev/null || fail "tavrix-cli list printed: $out"
out="$("$wine" "$installed\\brennor-cli.exe" --simulate --sim-readers 2 list </dev/null | tr -d '\r')"
[[ "$(grep -c 'Simulated Reader' <<<"$out")" == 2 ]] || fail "brennor-cli list printed: $out"

# The same package again, and a rebuild of the same version: still one entry.
[[ "$(msiexec /i "$msi")" == 0 ]] || fail "installing $version again failed"
expect_installed "$version"
# The administrator's policy from the command line: an unsigned image is refused.
[[ "$(msiexec /i "$work/rebuilt.msi" REQUIRESIGNEDIMAGES=1)" == 0 ]] ||
  fail "installing a rebuild of $version failed"
expect_installed "$version"
[[ "$(signing_policy)" == "RequireSignedImages 0x1" ]] ||
  fail "REQUIRESIGNEDIMAGES=1 did not set the policy: '$(signing_policy)'"
{ head -c 60 /dev/zero; printf 'CS32'; } >"$work/unsigned.cvok"
# The refusal ends the program with 1: only its last line is judged.
out="$(cd "$work" && { "$wine" "$installed\brennor-cli.exe" --simulate flash unsigned.cvok \
  2>/dev/null </dev/null || true; } | tr -d '\r' | tail -n 1)"
[[ "$out" == "Unsigned image refused: the policy requires a signature" ]] ||
  fail "under the installed policy brennor-cli flash of an unsigned image ended: $out"
[[ "$(entries | cut -d'|' -f1)" != "$first_entry" ]] || fail "the rebuild did not replace $version"
first_entry="$(entries | cut -d'|' -f1)"

# What the uninstall entry shows besides its name: one value of it, or empty.
entry_value() {
  "$wine" reg query "$(entries | cut -d'|' -f1)" /v "$1" 2>/dev/null | tr -d '\r' |
    sed -n "s/^ *$1 \+REG_[A-Z_]\+ \+//p"
}
[[ "$(entry_value InstallLocation)" == "$installed\\" ]] ||
  fail "uninstall entry's InstallLocation: '$(entry_value InstallLocation)'"
for value in HelpLink URLInfoAbout; do
  [[ -n "$(entry_value "$value")" ]] || fail "uninstall entry has no $value"
done
# Wine's installer writes no DisplayIcon; Windows takes it from ARPPRODUCTICON and its icon.
[[ "$(msiinfo export "$msi" Property)" == *$'\nARPPRODUCTICON\tProductIcon'* ]] ||
  fail "no ARPPRODUCTICON in the package"
# Exporting a table of binary data writes its streams into the working folder.
[[ "$(cd "$work" && msiinfo export "$msi" Icon)" == *$'\nProductIcon\t'* ]] ||
  fail "no product icon in the package"

# A higher version replaces the installed one.
[[ "$(msiexec /i "$work/higher.msi")" == 0 ]] || fail "upgrade to $higher failed"
expect_installed "$higher"
# An upgrade without the property keeps the policy the installed one had.
[[ "$(signing_policy)" == "RequireSignedImages 0x1" ]] ||
  fail "the upgrade to $higher dropped the signing policy: '$(signing_policy)'"
[[ "$(entries | cut -d'|' -f1)" != "$first_entry" ]] || fail "the $version entry is still there"

# A lower one is refused and changes nothing: 1603, the install failed (a Linux process
# passes on the low 8 bits of its exit code, 67).
status="$(msiexec /i "$msi")"
[[ "$status" == $((1603 % 256)) ]] || fail "installing $version over $higher was not refused (msiexec ended with $status)"
expect_installed "$higher"

[[ "$(msiexec /x "$work/higher.msi")" == 0 ]] || fail "silent removal failed"
[[ ! -e "$folder" ]] || fail "left behind: $(ls -A "$folder")"
for menu in "${menus[@]}"; do
  [[ ! -e "$menu" ]] || fail "Start-menu folder left behind: $menu"
done
[[ -z "$(entries)" ]] || fail "uninstall entry left behind: $(entries)"
if "$wine" reg query 'HKLM\Software\Tavrix and Brennor' >/dev/null 2>&1; then
  fail "registry key left behind"
fi
[[ -z "$(signing_policy)" ]] || fail "signing policy left behind: $(signing_policy)"
[[ -z "$(event_source)" ]] || fail "event source left behind: $(event_source)"

# Installed into a folder of the administrator's choice, an upgrade stays there and the
# removal takes everything with it.
custom='C:\Tools\Card Readers'
custom_folder="$WINEPREFIX/drive_c/Tools/Card Readers"
[[ "$(msiexec /i "$msi" INSTALLDIR="$custom")" == 0 ]] || fail "install into $custom failed"
[[ -f "$custom_folder/tavrix-cli.exe" ]] || fail "nothing installed into $custom"
[[ "$(event_source)" == "EventMessageFile $custom\tavrix-cli.exe"* ]] ||
  fail "the event source does not name the program in $custom: '$(event_source)'"
[[ ! -e "$folder" ]] || fail "installed into the default folder too"
[[ "$(entry_value InstallLocation)" == "$custom\\" ]] ||
  fail "uninstall entry's InstallLocation: '$(entry_value InstallLocation)', expected $custom"
[[ "$(msiexec /i "$work/higher.msi")" == 0 ]] || fail "upgrade in $custom to $higher failed"
[[ -f "$custom_folder/tavrix-cli.exe" && -f "$custom_folder/README.md" ]] ||
  fail "the upgrade left $custom"
[[ ! -e "$folder" ]] || fail "the upgrade went to the default folder: $(ls -A "$folder")"
[[ "$(entries | cut -d'|' -f2)" == "$higher" ]] || fail "after the upgrade: $(entries)"
[[ "$(msiexec /x "$work/higher.msi")" == 0 ]] || fail "removal from $custom failed"
[[ ! -e "$custom_folder" ]] || fail "left behind in $custom: $(ls -A "$custom_folder")"
[[ -z "$(entries)" ]] || fail "uninstall entry left behind: $(entries)"
if "$wine" reg query 'HKLM\Software\Tavrix and Brennor' >/dev/null 2>&1; then
  fail "registry key left behind after the removal from $custom"
fi

# Each program's row in the File table carries the version its VERSIONINFO says, so
# Windows Installer compares versions rather than dates.
versions="$(msiinfo export "$msi" File | awk -F'\t' '$3 ~ /\.exe$/ { print $3 "=" $5 }' | sort)"
expected="$(printf '%s\n' brennor-cli.exe brennor.exe tavrix-cli.exe tavrix.exe | sed "s/\$/=$version.0/")"
[[ "$versions" == "$expected" ]] || fail "File table versions: $versions"

echo "msi_install_test: $version installed, reinstalled, rebuilt, replaced by $higher, removed" \
  "(the signing policy and the event source with them); installed into $custom, upgraded there and removed; file versions set"
