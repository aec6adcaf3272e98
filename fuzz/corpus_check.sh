#!/usr/bin/env bash
# Runs a fuzz target once over its seed corpora with a scratch folder as TMPDIR: it must take
# every input without a finding, leave nothing behind, and reach each named function.
# fuzz/corpus_check.sh TARGET CORPUS_DIR... [-- FUNCTION...]
set -euo pipefail
target="$1"
shift
corpora=()
while [[ $# -gt 0 && $1 != -- ]]; do
  corpora+=("$1")
  shift
done
[[ $# -gt 0 ]] && shift
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/tmp"
report="$(TMPDIR="$scratch/tmp" "$target" -runs=0 -print_coverage=1 "${corpora[@]}" 2>&1)" || {
  echo "$report" | grep -vE '^ *(UNCOVERED_PC|(UN)?COVERED_FUNC):' >&2
  echo "$(basename "$target"): a finding in the seed corpus" >&2
  exit 1
}
status=0
if [[ -n "$(ls -A "$scratch/tmp")" ]]; then
  echo "$(basename "$target"): left behind in TMPDIR: $(ls -A "$scratch/tmp")" >&2
  status=1
fi
for function in "$@"; do
  if ! grep -qE "^COVERED_FUNC: .* ${function}\(" <<<"$report"; then
    echo "$(basename "$target"): the corpus does not reach $function" >&2
    status=1
  fi
done
exit $status
