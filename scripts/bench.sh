#!/usr/bin/env bash
# The updater against the floors under it: builds the release-mode Linux
# program (preset native-release), the exe it is handed, its floors and
# exes that carry larger payloads, and the 64-bit Windows program (preset
# win64), then prints one table and writes its figures to
# build/bench/results.json (see bench/bench.py and docs/benchmarks.md).
#
#   scripts/bench.sh [--rounds N] [--wine-runs N] [--short]
#
# --short runs each measure once and judges no figure (test-all.sh runs it
# so that the bench keeps working).
set -euo pipefail
cd "$(dirname "$0")/.."

cmake --preset native-release >/dev/null
# The Linux program, the stand-in exe it is handed, the floors, and exes
# that carry larger payloads.
cmake --build --preset native-release --target plovik-update plovik_standin_exe design_update \
  raw_update check_exe bench_scaled_x10 bench_scaled_x100
cmake --preset win64 >/dev/null
cmake --build --preset win64 --target PlovikUpdate boxdriver

out=build/bench
mkdir -p "$out"
x86_64-w64-mingw32-g++-posix -Os -mwindows -static -o "$out/one_box.exe" bench/one_box.cc

/usr/bin/python3 -X utf8 bench/bench.py \
  --program build/native-release/linux_program/plovik-update \
  --exe build/native-release/windows/updater/PlovikUpdate.exe \
  --design build/native-release/bench/design_update \
  --raw build/native-release/bench/raw_update \
  --checks build/native-release/bench/check_exe \
  --payloads build/native-release/windows/updater/package/payloads \
  --scaled-dir build/native-release/bench/scaled \
  --wine-exe build/win64/updater/PlovikUpdate.exe \
  --one-box "$out/one_box.exe" \
  --boxdriver build/win64/tests/boxdriver/boxdriver.exe \
  --work "$PWD/$out/work" --out "$out/results.json" "$@"
