#!/usr/bin/env bash
# Installs what is missing, builds every preset and runs every test: native,
# with sanitizers, the fuzz target's bounded run, and both Windows builds
# (their tests run under Wine; where this host cannot run a build's programs
# those tests are reported as skipped).
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/install-deps.sh

for preset in native native-asan fuzz win32 win64; do
  echo "=== ${preset}"
  cmake --preset "${preset}" >/dev/null
  cmake --build --preset "${preset}"
  ctest --preset "${preset}"
done
