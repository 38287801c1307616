#!/usr/bin/env bash
# The packages of the bitmap-font consumer test (tests/bmfont_consumer) and
# of the layout page's browser test (tests/browser, puppeteer-core driving
# Debian's chromium: it downloads no browser), at the versions their
# package-lock.json files pin. The tests fail under CI without them.
set -euo pipefail
for tool in node npm; do
  command -v "$tool" >/dev/null || { echo "$tool is missing: the bitmap-font consumer test needs Node.js and npm"; exit 1; }
done
echo "node $(node --version), npm $(npm --version)"
(cd tests/bmfont_consumer && npm ci --no-audit --no-fund --loglevel=error)
(cd tests/browser && npm ci --no-audit --no-fund --loglevel=error)
command -v chromium >/dev/null || { echo "chromium is missing: the layout page's browser test needs it"; exit 1; }
