#!/usr/bin/env bash
# The bash completion as bash runs it: COMP_WORDS and COMP_CWORD set, the function called, its
# COMPREPLY compared. Usage:
#   completion_test.sh COMPLETION_FILE DIR_OF_TAVRIX_CLI DIR_OF_BRENNOR_CLI [DIR_OF_TAVRIX DIR_OF_BRENNOR]
set -uo pipefail
export LC_ALL=C
completion="$1"
export PATH="$(cd "$2" && pwd):$(cd "$3" && pwd):$PATH"
command -v tavrix-cli >/dev/null && command -v brennor-cli >/dev/null || {
  echo "tavrix-cli or brennor-cli not found in $2, $3" >&2
  exit 1
}
windows=0
if (($# >= 5)); then
  export PATH="$(cd "$4" && pwd):$(cd "$5" && pwd):$PATH"
  windows=1
fi
# shellcheck source=/dev/null
source "$completion"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"
mkdir sub
touch reader.cvok old.cvok site.cfg notes.txt run.rec

# What completing the last word of the line offers, sorted, one per line.
offers() {
  COMP_WORDS=("$@")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  _tavrix_brennor 2>"$work/stderr"
  printf '%s\n' "${COMPREPLY[@]}" | sort | paste -sd ' '
}

failures=0
check() {  # check EXPECTED WORD...
  local expected="$1"
  shift
  local got
  got="$(offers "$@")"
  if [[ "$got" != "$expected" ]]; then
    echo "FAIL: $* -> '$got', expected '$expected'" >&2
    failures=$((failures + 1))
  fi
  if [[ -s "$work/stderr" ]]; then
    echo "FAIL: $* wrote on the terminal: $(cat "$work/stderr")" >&2
    failures=$((failures + 1))
  fi
}

# The locations `list` prints, for the simulated readers the line asks for.
check "sim-1" tavrix-cli --simulate --reader-port ""
check "sim-1 sim-2 sim-3" tavrix-cli --simulate --sim-readers 3 --reader-port ""
check "sim-2" tavrix-cli --simulate --sim-readers 3 --reader-port sim-2
check "sim-1 sim-2" brennor-cli --simulate --sim-stay --sim-readers 2 --sim-boot 2 --reader-port ""
# A state file on the line is not written by completing.
check "sim-1" tavrix-cli --simulate --sim-state "$work/state" --reader-port ""
[[ ! -e "$work/state" ]] || { echo "FAIL: completing wrote the state file" >&2; failures=$((failures + 1)); }
check "Simulated Reader" tavrix-cli --simulate --reader ""
# File names by what the command reads or writes, folders to walk into.
check "old.cvok reader.cvok sub" brennor-cli flash ""
check "reader.cvok" brennor-cli --simulate flash --all r
check "site.cfg sub" tavrix-cli load ""
check "site.cfg sub" tavrix-cli set --save ""
check "run.rec sub" tavrix-cli --replay ""
# Commands, options (the program's and the command's) and the choices of an option.
check "doctor history interval list load send set watch" tavrix-cli ""
check "doctor flash history list verify" brennor-cli ""
check "--sim-boot --sim-no-location --sim-readers --sim-refuse --sim-refuse-reader --sim-state --sim-stay --simulate" brennor-cli --sim
check "--count" tavrix-cli watch --co
check "--expect-sha256" brennor-cli flash --ex
check "decimal" tavrix-cli set --format d
check "--sim-state --sim-stay" tavrix-cli --sim-st
if ((windows)); then
  # The windows' options, from their own --help (read before any display is needed).
  check "--history" tavrix --hist
  check "--no-history" brennor --no-h
  check "notes.txt old.cvok reader.cvok run.rec site.cfg stderr sub" brennor --history ""
fi
((failures == 0))
