#!/usr/bin/env bash
# Builds every preset and runs every test: native, native with sanitizers,
# and the Windows build (its tests run under Wine).
set -euo pipefail
cd "$(dirname "$0")/.."

for preset in native native-asan fuzz win32 win64; do
  echo "=== ${preset}"
  cmake --preset "${preset}" >/dev/null
  cmake --build --preset "${preset}"
  ctest --preset "${preset}"
done
