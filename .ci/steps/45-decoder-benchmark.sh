#!/usr/bin/env bash
# Builds the decoder benchmark and runs each case briefly, so it keeps
# building and running; the timings are not judged here.
set -euo pipefail
cmake --preset bench >/dev/null
cmake --build --preset bench --target fontsheet_decoder_benchmark >/dev/null
build/bench/bench/fontsheet_decoder_benchmark --benchmark_min_time=0.01
