#!/usr/bin/env bash
# Every relative link in the given Markdown files must name a file that exists and, after a
# '#', a heading of that file (as GitHub makes a heading into an anchor). Links to web pages
# are not followed. Exits 1 naming each broken link; a file with no link at all among the
# given ones is not an error, but no link in any of them is (the check found nothing to check).
set -uo pipefail
export LC_ALL=C.UTF-8

# The anchors of a Markdown file's headings, one a line: lower case, punctuation dropped,
# blanks as hyphens, a repeated heading numbered -1, -2, ...
anchors() {
  awk '/^```/ { fenced = !fenced; next } !fenced && /^#+ / { sub(/^#+ +/, ""); print }' "$1" |
    tr '[:upper:]' '[:lower:]' |
    sed -E 's/[^[:alnum:] _-]//g; s/ /-/g' |
    awk '{ n = seen[$0]++; print (n ? $0 "-" n : $0) }'
}

status=0
links=0
for file in "$@"; do
  dir="$(dirname "$file")"
  # [text](target) and ![alt](target), outside code spans.
  while IFS= read -r target; do
    links=$((links + 1))
    case "$target" in
      http://* | https://* | mailto:*) continue ;;
    esac
    path="${target%%#*}"
    anchor=""
    [[ "$target" == *"#"* ]] && anchor="${target#*#}"
    resolved="$file"
    if [[ -n "$path" ]]; then
      resolved="$dir/$path"
      if [[ ! -e "$resolved" ]]; then
        echo "$file: link to a missing file: $target" >&2
        status=1
        continue
      fi
    fi
    if [[ -n "$anchor" ]]; then
      if [[ -d "$resolved" || "$resolved" != *.md ]]; then
        echo "$file: an anchor into something that is not a Markdown file: $target" >&2
        status=1
      elif ! anchors "$resolved" | grep -qxF -- "$anchor"; then
        echo "$file: no heading for the anchor: $target" >&2
        status=1
      fi
    fi
  done < <(sed -E 's/`[^`]*`//g' "$file" | grep -oE '\]\([^) ]+\)' | sed -E 's/^\]\((.*)\)$/\1/')
done
if ((links == 0)); then
  echo "no link found in: $*" >&2
  exit 1
fi
exit "$status"
