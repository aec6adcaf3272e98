#!/usr/bin/env bash
# Runs a table of commands with the Linux programs and with the Windows programs under Wine
# and compares standard output, standard error and the exit code byte for byte; then checks
# what the Windows programs find on a machine with no reader.
#   tests/windows/compare_cli.sh LINUX_BUILD_DIR WINDOWS_BUILD_DIR
# WINEPREFIX must name a prepared prefix (run_wine_tests.sh makes one); WINE names the loader.
set -euo pipefail
source_dir="$(cd "$(dirname "$0")/../.." && pwd)"
linux="$(cd "$1" && pwd)"
windows="$(cd "$2" && pwd)"
wine="${WINE:-wine}"
export WINEDEBUG=-all

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"

# Fixtures, named relative to the working folder so both programs see the same arguments.
cp "$source_dir/tests/vm/data/two_scripts.cfg" two.cfg
printf 'S001:01 02\r\nR001:00E4\r\n' >crlf.cfg
printf 'S001:01\nR001:00E5\n' >refused.cfg
printf 'S001-01\n' >bad-head.cfg
head -c 65535 /dev/zero >too-big.cfg
{ head -c 2044 /dev/zero | tr '\0' '\125'; printf 'CS32'; } >fw.cvok
{ head -c 36 /dev/zero | tr '\0' '\7'; printf 'N32G'; } >short.cvok
{ head -c 60 /dev/zero; printf 'XXXX'; } >bad-tag.cvok

# One command a line: the program, then its arguments as a shell would split them.
cases=(
  "tavrix --simulate --trace set"
  "tavrix --simulate --trace set --operation iso14443a --start-block 4 --block-num 2 --key-value Enter"
  "tavrix --simulate --trace set --operation uid --bit --start-position 0 --length 32"
  "tavrix --simulate --trace set --operation emv --format decimal --key-value Tab"
  "tavrix --simulate --trace set --operation iso14443a --card-type ultralight --letter small --order reverse"
  "tavrix --simulate --trace set --operation iso14443b --no-srix"
  "tavrix --simulate --trace set --operation iso15693 --start-block 9 --length 2 --format ascii"
  "tavrix --simulate --trace --sim-refuse 2 set --format decimal"
  "tavrix --simulate --reader Nobody set"
  "tavrix --simulate set --format octal"
  "tavrix --simulate --trace send 'E1'"
  "tavrix --simulate --trace send 'e2 10 00 01'"
  "tavrix --simulate --trace send ''"
  "tavrix --simulate --trace interval 20"
  "tavrix --simulate --trace interval 300"
  "tavrix --simulate --trace load two.cfg --slot 2 --interval 16"
  "tavrix --simulate --trace load crlf.cfg"
  "tavrix --simulate --trace load refused.cfg"
  "tavrix --simulate load bad-head.cfg"
  "tavrix --simulate load too-big.cfg"
  "tavrix --simulate load missing.cfg"
  "tavrix --simulate list"
  "tavrix --simulate frobnicate"
  "brennor --simulate list"
  "brennor --simulate --trace flash fw.cvok"
  "brennor --simulate --trace flash short.cvok"
  "brennor --simulate --trace --sim-refuse 3 flash fw.cvok"
  "brennor --simulate --trace --sim-stay flash short.cvok"
  "brennor --simulate flash bad-tag.cvok"
  "brennor --simulate flash missing.cvok"
  "brennor --simulate flash"
  # Absolute paths as MSYS, Git Bash and Wine users type them: arguments, not options.
  "tavrix --simulate --trace load $work/two.cfg"
  "tavrix --simulate load $work/missing.cfg"
  "tavrix --simulate set --save $work/saved.cfg"
  "brennor --simulate --trace flash $work/fw.cvok"
)

failures=0
run() {  # run PROGRAM_PATH OUT_PREFIX ARGS...: leaves OUT_PREFIX.out, .err, .code
  local program="$1" prefix="$2"
  shift 2
  set +e
  "$program" "$@" >"$prefix.out" 2>"$prefix.err" </dev/null
  echo $? >"$prefix.code"
  set -e
}

for line in "${cases[@]}"; do
  eval "words=($line)"
  program="${words[0]}"
  args=("${words[@]:1}")
  run "$linux/$program/cli/$program-cli" linux "${args[@]}"
  run "$wine" windows "$windows/$program/cli/$program-cli.exe" "${args[@]}"
  same=1
  for part in out err code; do
    if ! cmp -s "linux.$part" "windows.$part"; then
      same=0
      echo "DIFFERS ($part): $program-cli $line" >&2
      diff <(od -c "linux.$part") <(od -c "windows.$part") | head -20 >&2 || true
    fi
  done
  if ((same)); then
    echo "same: $line"
  else
    failures=$((failures + 1))
  fi
done

# No HID device and no smart-card service under Wine: both programs say so and exit 1.
for program in tavrix brennor; do
  run "$wine" windows "$windows/$program/cli/$program-cli.exe" list
  if [[ "$(cat windows.out)" == "Not find any device!" && "$(cat windows.code)" == 1 &&
    ! -s windows.err ]]; then
    echo "no reader: $program-cli.exe list"
  else
    echo "UNEXPECTED: $program-cli.exe list gave code $(cat windows.code):" >&2
    cat windows.out windows.err >&2
    failures=$((failures + 1))
  fi
done

echo "$((${#cases[@]} + 2)) checks, $failures failed"
((failures == 0))
