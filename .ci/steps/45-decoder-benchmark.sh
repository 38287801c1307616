#!/usr/bin/env bash
# Builds the decoder benchmark and runs each case briefly, so it keeps
# building and running; the timings are not judged here.
set -euo pipefail
cmake -S . -B build/bench -DCMAKE_BUILD_TYPE=Release -DFONTSHEET_BENCHMARKS=ON -DFONTSHEET_TESTS=OFF >/dev/null
cmake --build build/bench -j 6 --target fontsheet_decoder_benchmark >/dev/null
build/bench/bench/fontsheet_decoder_benchmark --benchmark_min_time=0.01
