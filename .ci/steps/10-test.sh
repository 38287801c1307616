#!/usr/bin/env bash
# The test command of README.md.
set -euo pipefail
cmake --workflow --preset test 2>&1 | { grep -v -E '^\s*(Start|[0-9]+/[0-9]+ Test) ' || true; }
# grep hides the per-test lines; with pipefail the workflow's own status decides.
