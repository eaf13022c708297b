#!/usr/bin/env bash
# Installs what is missing, builds every preset and runs every test: native,
# with sanitizers, the fuzz target's bounded run, and both Windows builds
# (their tests run under Wine; where this host cannot run a build's programs
# those tests are reported as skipped, and where it runs 32-bit code only
# under emulation the win32 build runs a chosen few).
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/install-deps.sh

for preset in native native-asan fuzz win32 win64; do
  echo "=== ${preset}"
  cmake --preset "${preset}" >/dev/null
  cmake --build --preset "${preset}"
  runner=()
  # The real 32-bit program under Wine, through qemu-user where this host
  # cannot run 32-bit code itself.
  if [ "${preset}" = win32 ]; then runner=(./scripts/with-i386-emulation.sh); fi
  "${runner[@]}" ctest --preset "${preset}"
done
