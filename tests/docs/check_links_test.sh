#!/usr/bin/env bash
# The link check itself: it passes good links (accents, repeated headings, headings with code
# and punctuation, links inside code spans ignored) and names each broken one.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
cd "$here/fixtures"
"$here/check_links.sh" links.md other.md
if errors="$("$here/check_links.sh" broken.md 2>&1)"; then
  echo "broken links were not found" >&2
  exit 1
fi
expected="broken.md: link to a missing file: gone.md
broken.md: no heading for the anchor: other.md#no-such-heading
broken.md: no heading for the anchor: links.md#same-heading-2"
if [[ "$errors" != "$expected" ]]; then
  printf 'expected:\n%s\ngot:\n%s\n' "$expected" "$errors" >&2
  exit 1
fi
