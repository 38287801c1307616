#!/usr/bin/env bash
# The whole-run benchmark script once on small fonts, so it keeps working;
# its times mean nothing here and nothing checks them.
set -euo pipefail
SHEETS=2 RUNS=1 bash bench/whole_run.sh
