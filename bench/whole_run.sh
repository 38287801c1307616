#!/usr/bin/env bash
# Whole-run benchmark: times the fontsheet process and its peak memory on a
# large font of every format against the input/output floor measured in the
# same run (bench/io_floor.c: the font read once and a file of out.dds's size
# written, through one reused 1 MiB buffer); then a 1 MiB font of overlapping
# PNG outputs (-o x.png, --bmfont) beside the DDS run on the same fonts and
# on fonts of real glyphs; then the import beside the export (--bmfont, the
# import of its descriptor unedited, the import of other sheets that edit
# every pixel) on the same fonts; then the import of a descriptor whose face
# field is FACE_MIB MiB; then a 1 MiB font of overlapping
# width blocks with the report going to a file and to a pipe; then a font
# whose nearly 2 GiB information block is a hole against a tiny font; then a
# font read from a pipe, for its peak memory.
#
#   bash bench/whole_run.sh
#
# RUNS (default 7) interleaved runs per measurement, medians reported
# (PNG_RUNS, default 3, for the PNG outputs and the import);
# FONT_MIB (default 64) the payload of each large font in MiB, in whole
# 1024 x 1024 sheets; SHEETS, when set, the sheet count of every large font
# instead; PIPE_MIB (default 256) the size of the piped font in MiB;
# FACE_MIB (default 60) the size of the long face field in MiB. The goals (ratio at most 1.2, peak at most 16 MiB, the widths
# font under 0.2 s) are reported, not enforced. The fonts live in a temporary
# directory that is removed at the end.
set -euo pipefail
export LC_ALL=C
unset DISPLAY WAYLAND_DISPLAY

root=$(cd "$(dirname "$0")/.." && pwd)
runs=${RUNS:-7}
font_mib=${FONT_MIB:-64}
pipe_mib=${PIPE_MIB:-256}
face_mib=${FACE_MIB:-60}

echo "building fontsheet, the benchmark font generator and the helpers (bench preset)..." >&2
(cd "$root" && cmake --preset bench >/dev/null &&
  cmake --build --preset bench --target fontsheet fontsheet_make_bench_font fontsheet_io_floor \
    fontsheet_measure_run >/dev/null)
fontsheet=$root/build/bench/fontsheet
generator=$root/build/bench/tools/fontsheet_make_bench_font
io_floor=$root/build/bench/bench/fontsheet_io_floor
measure=$root/build/bench/bench/fontsheet_measure_run

work=$(mktemp -d "${TMPDIR:-/tmp}/fontsheet-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"

# Columns of the lines measure_run appends: 1 seconds, 2 peak KiB.
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
column_median() { cut -d' ' -f"$2" "$1" | median; }
column_min() { cut -d' ' -f"$2" "$1" | sort -g | head -n 1; }
column_max() { cut -d' ' -f"$2" "$1" | sort -g | tail -n 1; }
mebibytes() { awk -v bytes="$1" 'BEGIN { m = bytes / 1048576; printf (m < 10 ? "%.1f MiB" : "%.0f MiB"), m }'; }
kib_as_mib() { awk -v kib="$1" 'BEGIN { printf "%.1f MiB", kib / 1024 }'; }
milliseconds() { awk -v s="$1" 'BEGIN { printf "%.1f ms", s * 1000 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
within() { awk -v value="$1" -v bound="$2" 'BEGIN { exit !(value <= bound) }'; }

# Payload bytes of one 1024 x 1024 sheet.
sheet_bytes() {
  case $1 in
    I4 | CMPR) echo $((1 << 19)) ;;
    I8 | IA4) echo $((1 << 20)) ;;
    *) echo $((1 << 21)) ;;
  esac
}
sheets_of() {
  if [[ -n ${SHEETS:-} ]]; then
    echo "$SHEETS"
  else
    local sheets=$((font_mib * 1048576 / $(sheet_bytes "$1")))
    echo $((sheets < 1 ? 1 : sheets))
  fi
}

run_fontsheet() { "$measure" "$1" "$fontsheet" "$2" </dev/null >/dev/null 2>>fontsheet.err; }
run_floor() { "$measure" "$1" "$io_floor" "$2" "$3" floor.dds; }

missed=()
echo "Machine: $(lscpu | sed -n 's/^Model name: *//p' | head -n 1), $(nproc) cores; $runs interleaved runs each, medians"
echo
echo "| Format | Font | out.dds | fontsheet | Spread | Floor | Ratio | Peak memory | Floor's peak |"
echo "|---|---:|---:|---:|---:|---:|---:|---:|---:|"
for format in I4 I8 IA4 IA8 RGB565 RGB5A3 CMPR; do
  "$generator" large "$format" "$(sheets_of "$format")" font.fsh
  run_fontsheet warm.txt font.fsh  # warms the page cache and makes out.dds
  if [[ ! -f out.dds ]]; then
    echo "fontsheet wrote no out.dds for $format:" >&2
    cat fontsheet.err >&2
    exit 1
  fi
  font_size=$(stat -c %s font.fsh)
  dds_size=$(stat -c %s out.dds)
  run_floor warm.txt font.fsh "$dds_size"
  rm -f program.txt floor.txt
  for ((run = 0; run < runs; ++run)); do
    # Each timed run starts alike: no earlier output to replace, nothing
    # left dirty in the page cache (the font itself stays cached).
    rm -f out.dds floor.dds && sync
    run_fontsheet program.txt font.fsh
    rm -f out.dds floor.dds && sync
    run_floor floor.txt font.fsh "$dds_size"
  done
  program=$(column_median program.txt 1)
  floor=$(column_median floor.txt 1)
  peak=$(column_max program.txt 2)
  echo "| $format | $(mebibytes "$font_size") | $(mebibytes "$dds_size") | $(milliseconds "$program") |" \
    "$(milliseconds "$(column_min program.txt 1)")–$(milliseconds "$(column_max program.txt 1)") |" \
    "$(milliseconds "$floor") | $(ratio "$program" "$floor") | $(kib_as_mib "$peak") |" \
    "$(kib_as_mib "$(column_max floor.txt 2)") |"
  within "$(ratio "$program" "$floor")" 1.2 || missed+=("$format ratio $(ratio "$program" "$floor")")
  within "$peak" $((16 * 1024)) || missed+=("$format peak $(kib_as_mib "$peak")")
  rm -f font.fsh out.dds floor.dds
done

# The PNG outputs beside the DDS image, on the same fonts of pseudo-random
# texels and on fonts of real glyphs (DejaVu Sans at 24 pixels in cells of
# 32, where the generator was built with FreeType): the DDS run, -o x.png
# and --bmfont x.fnt taken in turn, PNG_RUNS runs each (default 3).
png_runs=${PNG_RUNS:-3}
kinds=(random)
if "$generator" glyphs I8 1 probe.fsh 2>/dev/null; then kinds+=(glyphs); fi
rm -f probe.fsh
echo
echo "| Format | Texels | out.dds run | -o x.png | Ratio | x.png | Peak | --bmfont | Ratio | Pages | Peak |"
echo "|---|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|"
for kind in "${kinds[@]}"; do
  goal=$([[ $kind == glyphs ]] && echo 3 || echo 20)
  for format in I4 I8 IA4 IA8 RGB565 RGB5A3 CMPR; do
    "$generator" "$([[ $kind == glyphs ]] && echo glyphs || echo large)" "$format" "$(sheets_of "$format")" font.fsh
    rm -f dds.txt png.txt pages.txt
    for ((run = 0; run < png_runs; ++run)); do
      rm -f out.dds x.png x.fnt x_*.png && sync
      run_fontsheet dds.txt font.fsh
      rm -f out.dds && sync
      "$measure" png.txt "$fontsheet" -o x.png font.fsh </dev/null >/dev/null 2>>fontsheet.err
      rm -f out.dds && sync
      "$measure" pages.txt "$fontsheet" -n --bmfont x.fnt font.fsh </dev/null >/dev/null 2>>fontsheet.err
    done
    if [[ ! -f x.png || ! -f x.fnt ]]; then
      echo "fontsheet wrote no x.png or x.fnt for $format:" >&2
      cat fontsheet.err >&2
      exit 1
    fi
    dds=$(column_median dds.txt 1)
    png=$(column_median png.txt 1)
    pages=$(column_median pages.txt 1)
    png_peak=$(column_max png.txt 2)
    pages_peak=$(column_max pages.txt 2)
    pages_bytes=$(cat x_*.png | wc -c)
    echo "| $format | $kind | $(milliseconds "$dds") | $(milliseconds "$png") | $(ratio "$png" "$dds") |" \
      "$(mebibytes "$(stat -c %s x.png)") | $(kib_as_mib "$png_peak") | $(milliseconds "$pages") |" \
      "$(ratio "$pages" "$dds") | $(mebibytes "$pages_bytes") | $(kib_as_mib "$pages_peak") |"
    within "$(ratio "$png" "$dds")" "$goal" || missed+=("$format $kind PNG ratio $(ratio "$png" "$dds")")
    within "$png_peak" $((16 * 1024)) || missed+=("$format $kind PNG peak $(kib_as_mib "$png_peak")")
    within "$pages_peak" $((16 * 1024)) || missed+=("$format $kind --bmfont peak $(kib_as_mib "$pages_peak")")
    rm -f font.fsh out.dds x.png x.fnt x_*.png
  done
done

# The import beside the export on the same fonts of pseudo-random texels:
# --bmfont x.fnt, then --import x.fnt unedited (the new font must be the
# font byte for byte), then, where the generator makes fonts of real glyphs,
# --import of the glyph font's stacked sheets, which edits nearly every
# pixel; PNG_RUNS runs each. The goals: unedited within 1.5 times the
# export, a peak within one sheet's pixels (4 MiB) plus 32 MiB.
echo
echo "| Format | --bmfont | Peak | import unedited | Ratio | Peak | import, every pixel edited | Ratio | Peak |"
echo "|---|---:|---:|---:|---:|---:|---:|---:|---:|"
for format in I4 I8 IA4 IA8 RGB565 RGB5A3 CMPR; do
  "$generator" large "$format" "$(sheets_of "$format")" font.fsh
  edited_source=
  if [[ " ${kinds[*]} " == *" glyphs "* ]]; then
    "$generator" glyphs "$format" "$(sheets_of "$format")" glyphs.fsh
    "$fontsheet" -n -o glyphs.png glyphs.fsh </dev/null >/dev/null 2>>fontsheet.err
    rm -f glyphs.fsh
    edited_source=glyphs.png
  fi
  rm -f export.txt unedited.txt edited.txt
  for ((run = 0; run < png_runs; ++run)); do
    rm -f x.fnt x_*.png new.fsh edited.fsh && sync
    "$measure" export.txt "$fontsheet" -n --bmfont x.fnt font.fsh </dev/null >/dev/null 2>>fontsheet.err
    sync
    # The import tells what it wrote on standard error: kept apart.
    "$measure" unedited.txt "$fontsheet" -n --import x.fnt --write new.fsh font.fsh </dev/null >/dev/null 2>>import.err
    if [[ -n $edited_source ]]; then
      sync
      "$measure" edited.txt "$fontsheet" -n --import "$edited_source" --write edited.fsh font.fsh \
        </dev/null >/dev/null 2>>import.err
    fi
  done
  if ! cmp -s new.fsh font.fsh; then
    echo "the unedited import of $format is not the font:" >&2
    cat import.err >&2
    exit 1
  fi
  export_time=$(column_median export.txt 1)
  unedited=$(column_median unedited.txt 1)
  unedited_peak=$(column_max unedited.txt 2)
  row="| $format | $(milliseconds "$export_time") | $(kib_as_mib "$(column_max export.txt 2)") |"
  row+=" $(milliseconds "$unedited") | $(ratio "$unedited" "$export_time") | $(kib_as_mib "$unedited_peak") |"
  within "$(ratio "$unedited" "$export_time")" 1.5 || missed+=("$format unedited import ratio $(ratio "$unedited" "$export_time")")
  within "$unedited_peak" $((36 * 1024)) || missed+=("$format unedited import peak $(kib_as_mib "$unedited_peak")")
  if [[ -n $edited_source ]]; then
    if [[ ! -f edited.fsh ]]; then
      echo "the edited import of $format wrote no font:" >&2
      cat import.err >&2
      exit 1
    fi
    edited=$(column_median edited.txt 1)
    edited_peak=$(column_max edited.txt 2)
    row+=" $(milliseconds "$edited") | $(ratio "$edited" "$export_time") | $(kib_as_mib "$edited_peak") |"
    within "$edited_peak" $((36 * 1024)) || missed+=("$format edited import peak $(kib_as_mib "$edited_peak")")
  else
    row+=" – | – | – |"
  fi
  echo "$row"
  rm -f font.fsh glyphs.png x.fnt x_*.png new.fsh edited.fsh import.err
done

# A descriptor whose face field is FACE_MIB MiB, in the text and the XML
# form, imported unedited into the 1-sheet I8 font it was exported from: the
# face is told in a note, cut short, and the font written is the font. The
# goal: a peak within 3 times the descriptor's size.
echo
echo "| Descriptor with a $face_mib MiB face | Size | import | Peak | Peak / size |"
echo "|---|---:|---:|---:|---:|"
"$generator" large I8 1 font.fsh
# The descriptor $1 with its face field made $face_mib MiB long, as $2.
enlarge_face() {
  local text before after
  text=$(<"$1")
  before=${text%%face=\"*}
  after=${text#*face=\"}
  after=${after#*\"}
  { printf '%sface="' "$before"; head -c $((face_mib << 20)) /dev/zero | tr '\0' f; printf '"%s\n' "$after"; } >"$2"
}
for descriptor in x.fnt x.xml; do
  "$fontsheet" -n --bmfont "$descriptor" font.fsh </dev/null >/dev/null 2>>fontsheet.err
  enlarge_face "$descriptor" "large_$descriptor"
  rm -f face.txt
  for ((run = 0; run < png_runs; ++run)); do
    rm -f new.fsh && sync
    "$measure" face.txt "$fontsheet" -n --import "large_$descriptor" --write new.fsh font.fsh </dev/null >/dev/null \
      2>>import.err
  done
  if ! cmp -s new.fsh font.fsh; then
    echo "the import of $descriptor with a $face_mib MiB face is not the font:" >&2
    cat import.err >&2
    exit 1
  fi
  descriptor_bytes=$(stat -c %s "large_$descriptor")
  face_peak=$(column_max face.txt 2)
  face_ratio=$(awk -v kib="$face_peak" -v bytes="$descriptor_bytes" 'BEGIN { printf "%.2f", kib * 1024 / bytes }')
  echo "| ${descriptor#x} | $(mebibytes "$descriptor_bytes") | $(milliseconds "$(column_median face.txt 1)") |" \
    "$(kib_as_mib "$face_peak") | $face_ratio |"
  within "$face_ratio" 3 || missed+=("import of a $face_mib MiB face in $descriptor peaks at $(kib_as_mib "$face_peak")")
  rm -f "$descriptor" "large_$descriptor" x_*.png new.fsh import.err
done
rm -f font.fsh

echo
"$generator" widths widths.fsh
rm -f to_file.txt to_pipe.txt
for ((run = 0; run < runs; ++run)); do
  "$measure" to_file.txt "$fontsheet" widths.fsh </dev/null >widths.out 2>/dev/null
  "$measure" to_pipe.txt "$fontsheet" widths.fsh </dev/null 2>/dev/null | cat >/dev/null
done
echo "| Overlapping width blocks ($(mebibytes "$(stat -c %s widths.fsh)")): report to | fontsheet | Spread | Report | Peak memory |"
echo "|---|---:|---:|---:|---:|"
for target in file pipe; do
  results=to_$target.txt
  echo "| a $target | $(milliseconds "$(column_median "$results" 1)") |" \
    "$(milliseconds "$(column_min "$results" 1)")–$(milliseconds "$(column_max "$results" 1)") |" \
    "$(mebibytes "$(stat -c %s widths.out)") | $(kib_as_mib "$(column_max "$results" 2)") |"
  within "$(column_median "$results" 1)" 0.2 || missed+=("widths to a $target $(milliseconds "$(column_median "$results" 1)")")
done
rm -f widths.fsh widths.out

echo
"$generator" tiny tiny.fsh
"$generator" skip skip.fsh
# The hole is passed over, not a reason to stop: the blocks behind it report
# exactly as in the tiny font.
if ! diff <("$fontsheet" tiny.fsh </dev/null 2>&1 | tail -n +2) <("$fontsheet" skip.fsh </dev/null 2>&1 | tail -n +2) >&2; then
  echo "the font behind the 2 GiB block reports differently from the tiny font" >&2
  exit 1
fi
rm -f tiny.txt skip.txt
for ((run = 0; run < runs; ++run)); do
  run_fontsheet tiny.txt tiny.fsh
  run_fontsheet skip.txt skip.fsh
done
tiny=$(column_median tiny.txt 1)
skip=$(column_median skip.txt 1)
echo "| Font | Size | On disk | fontsheet | Ratio to the tiny font |"
echo "|---|---:|---:|---:|---:|"
echo "| tiny (one 8 × 8 I4 sheet) | $(stat -c %s tiny.fsh) B | $(du -k tiny.fsh | cut -f1) KiB | $(milliseconds "$tiny") | 1.00 |"
echo "| the same behind a $(mebibytes $((2147483647 - 7))) INF1 hole | $(mebibytes "$(stat -c %s skip.fsh)") | $(du -k skip.fsh | cut -f1) KiB | $(milliseconds "$skip") | $(ratio "$skip" "$tiny") |"

echo
# A font that cannot be sought is read whole into memory first: one INF1
# block of PIPE_MIB MiB of zeros behind the file header, through a pipe. It
# may cost its size and a little more, never twice.
piped_bytes=$((pipe_mib << 20))
piped_block=$((piped_bytes + 8))
piped_font() {
  head -c 32 /dev/zero
  printf 'INF1'
  printf "$(printf '\\x%02x\\x%02x\\x%02x\\x%02x' $((piped_block >> 24 & 255)) $((piped_block >> 16 & 255)) \
    $((piped_block >> 8 & 255)) $((piped_block & 255)))"
  head -c "$piped_bytes" /dev/zero
}
rm -f piped.txt
for ((run = 0; run < runs; ++run)); do
  piped_font | "$measure" piped.txt "$fontsheet" -n - >/dev/null 2>/dev/null
done
piped_font_bytes=$((piped_bytes + 40))
piped_goal_kib=$(awk -v bytes="$piped_font_bytes" 'BEGIN { printf "%d", (1.1 * bytes + 16 * 1048576) / 1024 }')
piped_peak_kib=$(column_max piped.txt 2)
echo "| Font from a pipe | Size | fontsheet | Peak memory | Goal |"
echo "|---|---:|---:|---:|---:|"
echo "| one INF1 block of zeros | $(mebibytes "$piped_font_bytes") | $(milliseconds "$(column_median piped.txt 1)") |" \
  "$(kib_as_mib "$piped_peak_kib") | ≤ $(kib_as_mib "$piped_goal_kib") |"
((piped_peak_kib <= piped_goal_kib)) || missed+=("font from a pipe peaks at $(kib_as_mib "$piped_peak_kib")")

echo
if ((${#missed[@]} == 0)); then
  echo "Goals (ratio ≤ 1.2, peak ≤ 16 MiB, PNG within 3 × the DDS run on glyphs and 20 × on random texels, widths font < 200 ms, an unedited import within 1.5 × the export and any import ≤ 36 MiB, a descriptor's import ≤ 3 × its size, a piped font ≤ 1.1 × its size + 16 MiB): all met"
else
  echo "Goals (ratio ≤ 1.2, peak ≤ 16 MiB, PNG within 3 × the DDS run on glyphs and 20 × on random texels, widths font < 200 ms, an unedited import within 1.5 × the export and any import ≤ 36 MiB, a descriptor's import ≤ 3 × its size, a piped font ≤ 1.1 × its size + 16 MiB) missed: $(printf '%s\n' "${missed[@]}" | paste -sd ';' | sed 's/;/; /g')"
fi

# A diagnostic means some run was not the plain conversion measured here.
if [[ -s fontsheet.err ]]; then
  echo >&2
  echo "fontsheet wrote to standard error:" >&2
  sort -u fontsheet.err >&2
  exit 1
fi
