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

# Signed images: keys made here, never kept; one image per row of the signature table.
key() {  # key NAME openssl-genpkey-arguments...
  local name="$1"
  shift
  openssl genpkey "$@" -out "$name.key" 2>/dev/null
  openssl pkey -in "$name.key" -pubout -out "$name.pem" 2>/dev/null
}
key site -algorithm EC -pkeyopt ec_paramgen_curve:P-256
key maker -algorithm RSA -pkeyopt rsa_keygen_bits:2048
key other -algorithm EC -pkeyopt ec_paramgen_curve:P-256
key weak -algorithm RSA -pkeyopt rsa_keygen_bits:1024
key p384 -algorithm EC -pkeyopt ec_paramgen_curve:P-384
sign() {  # sign KEY IMAGE [SIGNED-FILE]: IMAGE.sig over SIGNED-FILE (default IMAGE)
  cp fw.cvok "$2"
  openssl dgst -sha256 -sign "$1.key" -out "$2.sig" "${3:-$2}"
}
sign site ec.cvok
sign maker rsa.cvok
sign other wrong.cvok
sign site flipped.cvok && printf '\x01' | dd of=flipped.cvok bs=1 seek=100 conv=notrunc 2>/dev/null
sign maker flipsig.cvok && printf '\x01' | dd of=flipsig.cvok.sig bs=1 seek=100 conv=notrunc 2>/dev/null
sign site trunc.cvok && truncate -s -1 trunc.cvok.sig
sign weak weak.cvok
sign p384 p384.cvok
sign site another.cvok short.cvok
cp fw.cvok empty.cvok && : >empty.cvok.sig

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
  # The signature table through each platform's own cryptography.
  "brennor --simulate --trace --trusted-key site.pem flash ec.cvok"
  "brennor --simulate --trace --trusted-key maker.pem flash rsa.cvok"
  "brennor --simulate --trace flash ec.cvok"
  "brennor --simulate --trace --trusted-key site.pem flash wrong.cvok"
  "brennor --simulate --trace --trusted-key site.pem flash flipped.cvok"
  "brennor --simulate --trace --trusted-key maker.pem flash flipsig.cvok"
  "brennor --simulate --trace --trusted-key site.pem flash trunc.cvok"
  "brennor --simulate --trace --trusted-key weak.pem flash weak.cvok"
  "brennor --simulate --trace --trusted-key p384.pem flash p384.cvok"
  "brennor --simulate --trace --trusted-key site.pem flash another.cvok"
  "brennor --simulate --trace --trusted-key site.pem flash empty.cvok"
  "brennor --simulate --json --trusted-key site.pem flash --all flipped.cvok"
  "brennor --trusted-key site.pem verify ec.cvok"
  "brennor --trusted-key maker.pem verify --signature rsa.cvok.sig fw.cvok"
  "brennor --trusted-key site.key verify ec.cvok"
  "brennor --trusted-key site.pem verify fw.cvok"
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

# The administrator's policy in the registry, where Group Policy puts it: an unsigned image is
# refused before any reader is touched; a user's key is not trusted when the policy says so.
policy_key='HKLM\SOFTWARE\Policies\Tavrix-Brennor'
"$wine" reg add "$policy_key" /v RequireSignedImages /t REG_DWORD /d 1 /f >/dev/null 2>&1
"$wine" reg add "$policy_key" /v AllowUserKeys /t REG_DWORD /d 0 /f >/dev/null 2>&1
policy_checks=(
  "1|Unsigned image refused: the policy requires a signature|--simulate --trace flash fw.cvok"
  "1|Signed by a key that is not trusted|--simulate --trace --trusted-key site.pem flash ec.cvok"
)
for check in "${policy_checks[@]}"; do
  IFS='|' read -r code last args <<<"$check"
  eval "words=($args)"
  run "$wine" windows "$windows/brennor/cli/brennor-cli.exe" "${words[@]}"
  if [[ "$(cat windows.code)" == "$code" && "$(tail -n 1 windows.out | tr -d '\r')" == "$last" &&
    "$(grep -c '^> ' windows.err || true)" == 0 ]]; then
    echo "policy: $args"
  else
    echo "UNEXPECTED under the policy: brennor-cli.exe $args gave code $(cat windows.code):" >&2
    cat windows.out windows.err >&2
    failures=$((failures + 1))
  fi
done
run "$wine" windows "$windows/brennor/cli/brennor-cli.exe" doctor
if ! grep -q "RequireSignedImages=true, AllowUserKeys=false (from HKLM" windows.out; then
  echo "UNEXPECTED: doctor does not show the registry's policy:" >&2
  cat windows.out >&2
  failures=$((failures + 1))
fi
"$wine" reg delete "$policy_key" /f >/dev/null 2>&1

# The history: the Windows programs write both programs' rows into one database, and the Linux
# and the Windows `history` print the same file alike.
history_checks=0
history_fail() {
  echo "UNEXPECTED (history): $*" >&2
  failures=$((failures + 1))
}
run "$wine" windows "$windows/tavrix/cli/tavrix-cli.exe" --simulate --history h.db --sim-readers 3 \
  --all set --format decimal
[[ "$(cat windows.code)" == 0 && ! -s windows.err ]] || history_fail "set --all: $(cat windows.err)"
run "$wine" windows "$windows/brennor/cli/brennor-cli.exe" --simulate --history h.db \
  --sim-readers 3 --reader-port sim-2 flash fw.cvok
[[ "$(cat windows.code)" == 0 && ! -s windows.err ]] || history_fail "flash: $(cat windows.err)"
for format in "--json" ""; do
  history_checks=$((history_checks + 1))
  run "$linux/tavrix/cli/tavrix-cli" linux --history h.db history $format
  run "$wine" windows "$windows/brennor/cli/brennor-cli.exe" --history h.db history $format
  for part in out err code; do
    cmp -s "linux.$part" "windows.$part" || history_fail "history $format differs in $part"
  done
done
run "$wine" windows "$windows/tavrix/cli/tavrix-cli.exe" --history h.db --json history
rows="$(grep -o '"action":"[a-z]*","reader_name":"[^"]*","reader_location":"[^"]*"' windows.out |
  sed 's/"reader_name":"[^"]*",//' | sort | tr '\n' ' ')"
expected_rows='"action":"flash","reader_location":"sim-2" "action":"set","reader_location":"sim-1" "action":"set","reader_location":"sim-2" "action":"set","reader_location":"sim-3" '
[[ "$rows" == "$expected_rows" ]] || history_fail "rows: $rows"
grep -qF "\"image_sha256\":\"$(sha256sum fw.cvok | cut -d' ' -f1)\"" windows.out ||
  history_fail "the flash's row lacks the image's digest"
[[ "$(grep -o '"ok":true' windows.out | wc -l)" == 4 ]] || history_fail "not every row ok"
history_checks=$((history_checks + 1))

echo "$((${#cases[@]} + ${#policy_checks[@]} + 3 + history_checks)) checks, $failures failed"
((failures == 0))
