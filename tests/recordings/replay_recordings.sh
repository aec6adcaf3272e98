#!/usr/bin/env bash
# Replays every recording in a folder with the command line in its header and checks that the
# program prints the recorded output and ends with the recorded exit code. Files a recorded
# command line names (images, script files) are taken from the folder, where the runs start.
#
#   replay_recordings.sh --tavrix PATH --brennor PATH FOLDER
set -u

declare -A program_path
while [[ $# -gt 1 ]]; do
  case "$1" in
    --tavrix) program_path[tavrix-cli]="$2"; shift 2 ;;
    --brennor) program_path[brennor-cli]="$2"; shift 2 ;;
    *) break ;;
  esac
done
folder="${1:?usage: replay_recordings.sh --tavrix PATH --brennor PATH FOLDER}"
cd "$folder" || exit 1

# A recording's words and lines keep bytes that are not plain text as \xHH.
unescape() { printf '%b' "$1"; }

failed=0
count=0
for rec in *.rec; do
  [[ -e "$rec" ]] || continue
  count=$((count + 1))
  program=$(awk '$1 == "program" { print $2; exit }' "$rec")
  path="${program_path[$program]:-}"
  if [[ -z "$path" ]]; then
    echo "FAIL $rec: names no known program ('$program')"
    failed=1
    continue
  fi
  args=()
  read -ra words < <(awk '$1 == "args" { sub(/^args ?/, ""); print; exit }' "$rec")
  for word in "${words[@]}"; do
    if [[ "$word" == "-" ]]; then args+=(""); else args+=("$(unescape "$word")"); fi
  done
  expected_out=$(awk '$1 == "output" { sub(/^output ?/, ""); print }' "$rec" |
    while IFS= read -r line; do unescape "$line"; printf '\n'; done)
  expected_rc=$(awk '$1 == "exit" { print $2 }' "$rec")
  rc=0
  out=$("$path" --replay "$rec" "${args[@]}" 2>"$rec.stderr.tmp") || rc=$?
  if [[ "$rc" != "$expected_rc" || "$out" != "$expected_out" ]]; then
    echo "FAIL $rec: $program ${args[*]}"
    echo "  exit code $rc, recorded $expected_rc"
    diff <(printf '%s\n' "$expected_out") <(printf '%s\n' "$out") | sed 's/^/  /'
    sed 's/^/  stderr: /' "$rec.stderr.tmp"
    failed=1
  else
    echo "ok   $rec"
  fi
  rm -f "$rec.stderr.tmp"
done
if [[ "$count" -eq 0 ]]; then
  echo "no recordings in $folder"
  exit 1
fi
exit "$failed"
