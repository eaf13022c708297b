#!/usr/bin/env bash
# Shows the updater at work: builds it, sets up a demo game install in a
# throwaway Wine prefix of its own (the game's registry key with both
# values, the game and library directories, old files), runs
# PlovikUpdate.exe on it and prints the boxes it showed and the three files
# it wrote (scripts/demo.py).
#
# With $DISPLAY set the boxes appear on your screen and you answer them.
# Without it they appear on a private Xvfb display and our box helper
# (tests/boxdriver) answers Yes, then OK, after saving a PNG picture of
# each box in build/<preset>/demo/.
#
# PLOVIK_DEMO_KEEP=1 keeps the prefix afterwards and prints where it is.
# The script stops and removes only the prefix and the display it made.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

./scripts/install-deps.sh
# shellcheck source=scripts/wine-env.sh
. scripts/wine-env.sh

# The release is the 32-bit program; hosts that cannot execute 32-bit x86
# code (or only under emulation, far too slow for a demo) run the 64-bit
# build of the same sources instead.
if [ "$(i386_mode)" = native ] && command -v wine >/dev/null; then
  preset=win32
  which_build="the 32-bit release build"
else
  preset=win64
  which_build="the 64-bit build of the same sources (this host cannot run 32-bit x86 code)"
fi
echo "=== Building ${preset} (${which_build}): PlovikUpdate.exe and the box helper"
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" --target PlovikUpdate boxdriver

keep=()
if [ "${PLOVIK_DEMO_KEEP:-0}" = 1 ]; then keep=(--keep); fi
# The stamps are Japan time; show them as the game's users see them.
TZ=Asia/Tokyo "${PLOVIK_PYTHON:-/usr/bin/python3}" -X utf8 scripts/demo.py \
  --exe "build/$preset/updater/PlovikUpdate.exe" \
  --boxdriver "build/$preset/tests/boxdriver/boxdriver.exe" \
  --pictures "build/$preset/demo" "${keep[@]}"
