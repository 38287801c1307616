#!/usr/bin/env bash
# Builds the libFuzzer targets (clang 14, AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs each for a bounded time from a copy of
# the seed corpus. Any crash, leak, timeout, excess memory or sanitizer report
# fails the step; the failing input is kept under build/fuzz/artifacts.
set -euo pipefail
cd "$(dirname "$0")/../.."

seconds=${FONTSHEET_FUZZ_SECONDS:-60}
mkdir -p build
if ! { cmake --preset fuzz && cmake --build --preset fuzz; } >build/fuzz-build.log 2>&1; then
  cat build/fuzz-build.log
  exit 1
fi

# In memory where there is room: every glyph block writes an "out.dds".
if [[ -d /dev/shm && -w /dev/shm ]]; then work=$(mktemp -d /dev/shm/fontsheet-fuzz.XXXXXX); else work=$(mktemp -d); fi
trap 'rm -rf "$work"' EXIT
export TMPDIR="$work"  # each target makes its private working directory here
export ASAN_OPTIONS=detect_leaks=1
export UBSAN_OPTIONS=print_stacktrace=1
artifacts="$PWD/build/fuzz/artifacts"
mkdir -p "$artifacts"

failed=0
# target name, largest input in bytes, seed corpus when not the target's own
while read -r target max_len seeds; do
  corpus="$work/corpus-$target"
  cp -r "fuzz/corpus/${seeds:-$target}" "$corpus"
  log="$work/$target.log"
  status=0
  "build/fuzz/fuzz/fontsheet_fuzz_$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -max_len="$max_len" -print_final_stats=1 -artifact_prefix="$artifacts/$target-" "$corpus" >"$log" 2>&1 || status=$?
  runs=$(grep -E '^stat::number_of_executed_units:' "$log" | awk '{print $2}' || true)
  if ((status != 0)) || grep -q -E 'ERROR: (Address|Leak|UndefinedBehavior)Sanitizer|runtime error:|ERROR: libFuzzer' "$log"; then
    echo "fuzz target $target FAILED (exit $status); the end of its log:"
    tail -n 60 "$log"
    ls -l "$artifacts" || true
    failed=1
  else
    echo "fuzz target $target: ${runs:-?} executions in ${seconds}s, no finding"
  fi
done <<'TARGETS'
whole_run 1048576
decoders 262144
bands 262144 decoders
encoders 65536
import 262144
bmfont_descriptor 65536
add 262144
TARGETS
exit "$failed"
