#!/usr/bin/env bash
# Whole-run benchmark: times the fontsheet process on large fonts against the
# input/output floor measured in the same run (reading the font with cat and
# writing a file of out.dds's size with head), and a font whose nearly 2 GiB
# information block is a hole against a tiny font. Prints both tables.
#
#   bash bench/whole_run.sh
#
# RUNS (default 7) runs per measurement, medians reported; SHEETS (default
# 128) sheets of 1024 x 1024 pixels per font, 64 MiB of I4 payload at 128.
# The fonts live in a temporary directory that is removed at the end.
set -euo pipefail
export LC_ALL=C
unset DISPLAY WAYLAND_DISPLAY

root=$(cd "$(dirname "$0")/.." && pwd)
runs=${RUNS:-7}
sheets=${SHEETS:-128}

echo "building fontsheet and the benchmark font generator (release)..." >&2
(cd "$root" && cmake --preset release >/dev/null &&
  cmake --build --preset release -j 6 --target fontsheet fontsheet_make_bench_font >/dev/null)
fontsheet=$root/build/release/fontsheet
generator=$root/build/release/tools/fontsheet_make_bench_font

work=$(mktemp -d "${TMPDIR:-/tmp}/fontsheet-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"

# Wall time of one command, in seconds.
seconds() {
  local start=$EPOCHREALTIME
  "$@"
  local end=$EPOCHREALTIME
  awk -v start="$start" -v end="$end" 'BEGIN { printf "%.6f\n", end - start }'
}
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
mebibytes() { awk -v bytes="$1" 'BEGIN { m = bytes / 1048576; printf (m < 10 ? "%.1f MiB" : "%.0f MiB"), m }'; }
milliseconds() { awk -v s="$1" 'BEGIN { printf "%.1f ms", s * 1000 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

run_fontsheet() { "$fontsheet" "$1" </dev/null >/dev/null 2>>fontsheet.err; }
io_floor() { cat "$1" >/dev/null; head -c "$2" /dev/zero >floor.dds; }

echo "Machine: $(lscpu | sed -n 's/^Model name: *//p' | head -n 1), $(nproc) cores; $runs runs each, medians"
echo
echo "| Format | Font | out.dds | fontsheet | I/O floor | Ratio |"
echo "|---|---:|---:|---:|---:|---:|"
for format in I4 I8 IA4 IA8 RGB565 RGB5A3 CMPR; do
  "$generator" large "$format" "$sheets" font.fsh
  run_fontsheet font.fsh  # warms the page cache and makes out.dds
  if [[ ! -f out.dds ]]; then
    echo "fontsheet wrote no out.dds for $format:" >&2
    cat fontsheet.err >&2
    exit 1
  fi
  font_size=$(stat -c %s font.fsh)
  dds_size=$(stat -c %s out.dds)
  io_floor font.fsh "$dds_size"
  program_times=() floor_times=()
  for ((run = 0; run < runs; ++run)); do
    # Each timed run starts alike: no earlier output to replace, nothing
    # left dirty in the page cache (the font itself stays cached).
    rm -f out.dds floor.dds && sync
    program_times+=("$(seconds run_fontsheet font.fsh)")
    rm -f out.dds floor.dds && sync
    floor_times+=("$(seconds io_floor font.fsh "$dds_size")")
  done
  program=$(printf '%s\n' "${program_times[@]}" | median)
  floor=$(printf '%s\n' "${floor_times[@]}" | median)
  echo "| $format | $(mebibytes "$font_size") | $(mebibytes "$dds_size") | $(milliseconds "$program") | $(milliseconds "$floor") | $(ratio "$program" "$floor") |"
  rm -f font.fsh out.dds floor.dds
done

echo
"$generator" tiny tiny.fsh
"$generator" skip skip.fsh
# The hole is passed over, not a reason to stop: the blocks behind it report
# exactly as in the tiny font.
if ! diff <("$fontsheet" tiny.fsh </dev/null 2>&1 | tail -n +2) <("$fontsheet" skip.fsh </dev/null 2>&1 | tail -n +2) >&2; then
  echo "the font behind the 2 GiB block reports differently from the tiny font" >&2
  exit 1
fi
tiny_times=() skip_times=()
for ((run = 0; run < runs; ++run)); do
  tiny_times+=("$(seconds run_fontsheet tiny.fsh)")
  skip_times+=("$(seconds run_fontsheet skip.fsh)")
done
tiny=$(printf '%s\n' "${tiny_times[@]}" | median)
skip=$(printf '%s\n' "${skip_times[@]}" | median)
echo "| Font | Size | On disk | fontsheet | Ratio to the tiny font |"
echo "|---|---:|---:|---:|---:|"
echo "| tiny (one 8 × 8 I4 sheet) | $(stat -c %s tiny.fsh) B | $(du -k tiny.fsh | cut -f1) KiB | $(milliseconds "$tiny") | 1.00 |"
echo "| the same behind a $(mebibytes $((2147483647 - 7))) INF1 hole | $(mebibytes "$(stat -c %s skip.fsh)") | $(du -k skip.fsh | cut -f1) KiB | $(milliseconds "$skip") | $(ratio "$skip" "$tiny") |"

# A diagnostic means some run was not the plain conversion measured here.
if [[ -s fontsheet.err ]]; then
  echo >&2
  echo "fontsheet wrote to standard error:" >&2
  sort -u fontsheet.err >&2
  exit 1
fi
