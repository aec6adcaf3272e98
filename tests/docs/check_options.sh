#!/usr/bin/env bash
# One option list: every option a program's --help lists (its own and each command's) is
# named in its manual page and in the guide's command-line page, and every option those name
# is one that --help lists. Usage:
#   check_options.sh --guide PAGE.md PROGRAM MANPAGE.in [PROGRAM MANPAGE.in]...
# The guide is checked against the options of all the programs given. Names each option that
# is missing where; exits 1 when any is.
set -uo pipefail
export LC_ALL=C.UTF-8
[[ "${1:-}" == --guide ]] || { echo "usage: $0 --guide PAGE PROGRAM MANPAGE..." >&2; exit 2; }
guide="$2"
shift 2

# The option names in the left column of every option line of a help text.
options_of_help() {
  grep -E '^  -' | sed -E 's/^  //; s/  .*//' | grep -oE -- '--?[a-zA-Z][a-zA-Z0-9-]*'
}

# Every option the program's --help lists, and its commands' --help.
help_options() {
  local program="$1" help commands
  help="$("$program" --help)" || return 1
  commands="$(awk '/^Commands:$/ { on = 1; next } on && /^$/ { on = 0 } on && /^  [a-z]/ { print $1 }' <<<"$help")"
  {
    options_of_help <<<"$help"
    for command in $commands; do "$program" "$command" --help | options_of_help; done
  } | sort -u
}

# Option names a manual page names: font changes and escapes dropped; a family such as
# "--sim-" is not an option.
man_options() {
  sed -E 's/\\f[BIRP]//g; s/\\-/-/g' "$1" | grep -oE -- '--[a-z][a-z0-9-]*' | grep -v -- '-$' |
    sort -u
}

guide_options() {
  grep -oE -- '`[^`]*`' "$1" | grep -oE -- '--[a-z][a-z0-9-]*' | grep -v -- '-$' | sort -u
}

status=0
all_help=""
found=0
while (($# >= 2)); do
  program="$1" man="$2"
  shift 2
  name="$(basename "$program")"
  listed="$(help_options "$program")" || { echo "$name --help failed" >&2; status=1; continue; }
  [[ -n "$listed" ]] || { echo "$name --help lists no option" >&2; status=1; continue; }
  found=1
  all_help+="$listed"$'\n'
  documented="$(man_options "$man")"
  in_guide="$(guide_options "$guide")"
  for option in $listed; do
    [[ "$option" == -? ]] && continue  # a short alias; its long form is checked
    grep -qxF -- "$option" <<<"$documented" ||
      { echo "$name: $option is in --help but not in $(basename "$man")" >&2; status=1; }
    grep -qxF -- "$option" <<<"$in_guide" ||
      { echo "$name: $option is in --help but not in $(basename "$guide")" >&2; status=1; }
  done
  for option in $documented; do
    grep -qxF -- "$option" <<<"$listed" ||
      { echo "$name: $option is in $(basename "$man") but not in --help" >&2; status=1; }
  done
done
((found)) || exit 1
for option in $(guide_options "$guide"); do
  grep -qxF -- "$option" <<<"$all_help" ||
    { echo "$option is in $(basename "$guide") but in no program's --help" >&2; status=1; }
done
exit "$status"
