#!/usr/bin/env bash
# The packages of the bitmap-font consumer test (tests/bmfont_consumer), at
# the versions its package-lock.json pins. The test fails under CI without them.
set -euo pipefail
for tool in node npm; do
  command -v "$tool" >/dev/null || { echo "$tool is missing: the bitmap-font consumer test needs Node.js and npm"; exit 1; }
done
echo "node $(node --version), npm $(npm --version)"
(cd tests/bmfont_consumer && npm ci --no-audit --no-fund --loglevel=error)
