#!/usr/bin/env bash
# Every command that reads or writes a file, under Wine, in folders whose names the ANSI code
# page cannot hold: accents, CJK, spaces and a path past 260 characters. Each must succeed
# and leave its file where the user named it; a path the programs print reaches a pipe as
# UTF-8.
#   tests/windows/wide_paths_test.sh WINDOWS_BUILD_DIR
# WINEPREFIX must name a prepared prefix (run_wine_tests.sh makes one); WINE names the loader.
set -euo pipefail
windows="$(cd "$1" && pwd)"
wine="${WINE:-wine}"
export WINEDEBUG=-all
# Wine turns the arguments into the wide command line through the locale's character set.
export LC_ALL=C.UTF-8
tavrix="$windows/tavrix/cli/tavrix-cli.exe"
brennor="$windows/brennor/cli/brennor-cli.exe"
drive_c="$WINEPREFIX/drive_c"

long="long"
for i in 1 2 3 4 5 6; do long+="/segment $i of a folder path that keeps going on and on"; done
folders=("Tëst" "用户 データ" "with spaces" "$long")

failures=0
checks=0
fail() {
  echo "FAIL: $*" >&2
  sed 's/^/  stdout: /' out.txt >&2 || true
  sed 's/^/  stderr: /' err.txt >&2 || true
  failures=$((failures + 1))
}
# expect CODE DESCRIPTION PROGRAM ARGS...: runs the program and checks its exit code.
expect() {
  local code="$1" what="$2"
  shift 2
  checks=$((checks + 1))
  set +e
  "$wine" "$@" >out.txt 2>err.txt </dev/null
  local got=$?
  set -e
  if [[ "$got" != "$code" ]]; then
    fail "$what: exit code $got, expected $code"
    return 1
  fi
}
# exists HOST_PATH DESCRIPTION. Both return 1 on a failure, which a caller chains on and
# otherwise lets pass (the failure is counted).
exists() {
  checks=$((checks + 1))
  [[ -s "$1" ]] || fail "$2: no file at $1"
}

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"
for folder in "${folders[@]}"; do
  host="$drive_c/$folder"
  win="C:\\${folder//\//\\}"
  mkdir -p "$host"
  { head -c 2044 /dev/zero | tr '\0' '\125'; printf 'CS32'; } >"$host/fw ä.cvok"
  echo "== $win (${#win} characters)"

  expect 0 "save into $win" "$tavrix" --simulate set --save "$win\\ä.cfg" &&
    exists "$host/ä.cfg" "save into $win" || true
  expect 0 "load from $win" "$tavrix" --simulate load "$win\\ä.cfg" || true
  expect 0 "record and state into $win" "$tavrix" --simulate --sim-state "$win\\státe.txt" \
    --record "$win\\rün.rec" set --operation uid &&
    exists "$host/rün.rec" "record into $win" && exists "$host/státe.txt" "state into $win" || true
  expect 0 "replay from $win" "$tavrix" --replay "$win\\rün.rec" set --operation uid || true
  # The state the set left decides what the simulated reader types for the card.
  expect 0 "watch from the state in $win" "$tavrix" --simulate --sim-state "$win\\státe.txt" \
    --sim-card 04A1B2C3 watch --count 1 --timeout 20 &&
    { grep -q '04A1B2C3' out.txt || fail "watch from the state in $win: no card line"; } || true
  expect 0 "flash from $win" "$brennor" --simulate --sim-state "$win\\státe.txt" \
    flash "$win\\fw ä.cvok" || true
  # The history's database under the same name, written and read back.
  expect 0 "history into $win" "$tavrix" --simulate --history "$win\\hïstory.db" interval 20 &&
    exists "$host/hïstory.db" "history into $win" || true
  expect 0 "history from $win" "$tavrix" --history "$win\\hïstory.db" history &&
    { grep -q 'interval 20' out.txt || fail "history from $win: no row"; } || true
  # A path the program prints is the path the user typed, in UTF-8 on a pipe.
  expect 2 "replay of a missing file in $win" "$tavrix" --replay "$win\\nïchts.rec" set ||
    true
  checks=$((checks + 1))
  grep -qF "File does not exist: $win\\nïchts.rec" err.txt ||
    fail "replay of a missing file in $win: the path is not in its UTF-8 form"
done

echo "$checks checks, $failures failed"
((failures == 0))
