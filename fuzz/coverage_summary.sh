#!/usr/bin/env bash
# Which of the project's functions a fuzz target's corpus reaches, and how many of their
# edges: fuzz/coverage_summary.sh build/fuzz/fuzz/TARGET CORPUS_DIR... [| grep NAME]
set -euo pipefail
target="$1"
shift
"$target" -runs=0 -print_coverage=1 "$@" 2>&1 |
  awk -v root="$(cd "$(dirname "$0")/.." && pwd)/" '
    /^(COVERED|UNCOVERED)_FUNC:/ && index($0, root) && !index($0, root "fuzz/") {
      file = $NF; sub(root, "", file)
      name = $0; sub(/^[A-Z_]+: hits: [0-9]+ edges: [0-9]+\/[0-9]+ /, "", name)
      sub(/ [^ ]+$/, "", name); sub(/\(.*/, "", name)
      printf "%-9s %-7s %s  %s\n", ($1 == "COVERED_FUNC:" ? "reached" : "missed"), $5, name, file
    }'
