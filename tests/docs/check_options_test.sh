#!/usr/bin/env bash
# The option list check itself: it reads the options from --help and each command's --help,
# and names each option missing from the manual page or the guide, and each documented one
# that --help does not list.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
cd "$here/fixtures"
if errors="$("$here/check_options.sh" --guide options.md ./fake-cli fake-cli.1.in 2>&1)"; then
  echo "the missing options were not found" >&2
  exit 1
fi
expected="fake-cli: --beta is in --help but not in fake-cli.1.in
fake-cli: --delta is in fake-cli.1.in but not in --help
--epsilon is in options.md but in no program's --help"
if [[ "$errors" != "$expected" ]]; then
  printf 'expected:\n%s\ngot:\n%s\n' "$expected" "$errors" >&2
  exit 1
fi
