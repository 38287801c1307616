#!/usr/bin/env bash
# Report-output benchmark: times the fontsheet process on a 1 MiB font of
# overlapping width blocks, whose report is about 12 MB with a diagnostic
# after every block, with the streams sent to two files, to one file (2>&1)
# and to /dev/null. Prints the median wall time of each.
#
#   bash bench/report_output.sh
#
# RUNS (default 7) runs per measurement. The font lives in a temporary
# directory that is removed at the end.
set -euo pipefail
export LC_ALL=C
unset DISPLAY WAYLAND_DISPLAY

root=$(cd "$(dirname "$0")/.." && pwd)
runs=${RUNS:-7}

echo "building fontsheet (release)..." >&2
(cd "$root" && cmake --preset release >/dev/null && cmake --build --preset release -j 4 --target fontsheet >/dev/null)
fontsheet=$root/build/release/fontsheet

work=$(mktemp -d "${TMPDIR:-/tmp}/fontsheet-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"

# A file header, then 12-byte width blocks for entries 0 to 65535, each
# reading on over the blocks behind it, up to 1 MiB.
printf 'WID1\0\0\0\x0c\0\0\xff\xff' >block
for _ in $(seq 17); do cat block block >twice && mv twice block; done
{ head -c 32 /dev/zero; head -c $(((1048576 - 32) / 12 * 12)) block; } >font.fsh

# Wall time of one command, in seconds.
seconds() {
  local TIMEFORMAT=%R
  { time "$@"; } 2>&1
}
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
milliseconds() { awk -v s="$1" 'BEGIN { printf "%.0f ms", s * 1000 }'; }

two_files() { "$fontsheet" font.fsh >report 2>diagnostics; }
one_file() { "$fontsheet" font.fsh >both 2>&1; }
null_device() { "$fontsheet" font.fsh >/dev/null 2>&1; }

two_files
echo "font: $(stat -c %s font.fsh) bytes; report: $(stat -c %s report) bytes; diagnostics: $(wc -l <diagnostics) lines"
printf '%-36s %s\n' "where the streams go" "median of $runs runs"
for measurement in two_files one_file null_device; do
  for _ in $(seq "$runs"); do seconds "$measurement"; done | median >times
  printf '%-36s %s\n' "${measurement//_/ }" "$(milliseconds "$(cat times)")"
done
