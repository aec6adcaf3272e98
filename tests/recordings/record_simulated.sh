#!/usr/bin/env bash
# Records the runs of tests/recordings/ on the in-process simulated reader, into FOLDER
# (tests/recordings/ itself to renew them). Each run starts in FOLDER, so the files a command
# line names are those of FOLDER/data/.
#
#   record_simulated.sh --tavrix PATH --brennor PATH FOLDER
set -u
tavrix="$2"
brennor="$4"
folder="$5"
here="$(cd "$(dirname "$0")" && pwd)"
mkdir -p "$folder/data"
[[ "$folder" -ef "$here" ]] || cp "$here"/data/* "$folder/data/"
cd "$folder" || exit 1
rec() {
  local name="$1" program="$2"
  shift 2
  "$program" --record "sim_$name.rec" "$@" >/dev/null 2>&1
}
rec set "$tavrix" --simulate set --operation iso14443a --start-block 4 --block-num 2 \
  --key-value Enter
rec load "$tavrix" --simulate load data/two_scripts.cfg --slot 2 --interval 32
rec interval "$tavrix" --simulate interval 20
rec send "$tavrix" --simulate send "E0 03"
rec refused "$tavrix" --simulate --sim-refuse 2 set
rec flash_4k "$brennor" --simulate flash data/image4k.cvok
# The reader refuses a block half-way through the image's 128 blocks.
rec flash_refused_midway "$brennor" --simulate --sim-refuse 70 flash data/image4k.cvok
rec every_reader_set "$tavrix" --simulate --sim-readers 3 --all set
# A reader left in boot mode beside the chosen one, which ignores the switch; its location is
# taken out of the recording, as on a platform that gives none: the search must not take it.
rec stale_isp_without_location "$brennor" --simulate --sim-readers 2 --sim-boot 2 --sim-stay \
  --reader-index 0 flash data/image4k.cvok
sed -i -E 's/^([0-9.]+ - device sim:1:isp [0-9A-F]{4} [0-9A-F]{4} [0-9A-F]{4} [0-9A-F]{4}) sim-2 /\1 - /' \
  sim_stale_isp_without_location.rec
