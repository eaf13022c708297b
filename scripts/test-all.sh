#!/usr/bin/env bash
# Installs what is missing, builds every preset and runs every test:
# native, with sanitizers, the fuzz target's bounded run, and both Windows
# builds (their tests run under Wine; where this host cannot run a build's
# programs those tests are reported as skipped, and where it runs 32-bit
# code only under emulation the win32 build runs a chosen few); then the
# benchmarks' short run (scripts/bench.sh --short: the native-release
# preset, each measure once, no figure judged). A failing step does not
# stop the others; the run ends with one summary line per step and fails if
# any step failed.
set -uo pipefail
cd "$(dirname "$0")/.."

./scripts/install-deps.sh || exit 1

presets=(native native-asan fuzz win32 win64)
declare -A outcome
failed=0
for preset in "${presets[@]}"; do
  echo "=== ${preset}"
  started=$SECONDS
  runner=()
  # The real 32-bit program under Wine, through qemu-user where this host
  # cannot run 32-bit code itself.
  if [ "${preset}" = win32 ]; then runner=(./scripts/with-i386-emulation.sh); fi
  configure=()
  if [ "${preset}" = win64 ] && [ -f build/win32/updater/PlovikUpdate.exe ]; then
    # The 64-bit build also reads the version block of the shipped file.
    configure=("-DPLOVIK_RELEASE_EXE=${PWD}/build/win32/updater/PlovikUpdate.exe")
  fi
  if ! cmake --preset "${preset}" "${configure[@]}" >/dev/null; then
    outcome[$preset]="FAILED at configure"
  elif ! cmake --build --preset "${preset}"; then
    outcome[$preset]="FAILED at build"
  elif ! "${runner[@]}" ctest --preset "${preset}" | tee "build/${preset}/ctest-summary.log"; then
    outcome[$preset]="FAILED: $(grep -m1 'tests passed' "build/${preset}/ctest-summary.log")"
  else
    outcome[$preset]="ok: $(grep -m1 'tests passed' "build/${preset}/ctest-summary.log")"
  fi
  outcome[$preset]+=" ($((SECONDS - started)) s)"
  case "${outcome[$preset]}" in FAILED*) failed=1 ;; esac
done

# That the benchmarks still build and run, not how fast anything is.
echo "=== bench"
started=$SECONDS
if ./scripts/bench.sh --short; then
  outcome[bench]="ok: each measure ran once, no figure judged"
else
  outcome[bench]="FAILED: scripts/bench.sh --short"
  failed=1
fi
outcome[bench]+=" ($((SECONDS - started)) s)"

# The README's first command, keeping its prefix and its exe, then the
# README's commands for the Linux program on that prefix with that exe (as
# a player's download); never on the caller's own display.
echo "=== demo"
started=$SECONDS
mkdir -p build
if env -u DISPLAY PLOVIK_DEMO_KEEP=1 ./scripts/demo.sh | tee build/demo.log; then
  prefix="$(sed -n 's/^The demo prefix stays in //p' build/demo.log)"
  exe="$(sed -n "s/^The demo's exe stays in //p" build/demo.log)"
  # As a player is told to: Wine's server in that prefix ends first.
  if [ -n "${prefix}" ] && [ -n "${exe}" ] && WINEPREFIX="${prefix}" wineserver -w &&
    echo y | TZ=Asia/Tokyo WINEPREFIX="${prefix}" build/native/linux_program/plovik-update "${exe}" &&
    TZ=Asia/Tokyo WINEPREFIX="${prefix}" build/native/linux_program/plovik-update -y "${exe}"; then
    outcome[demo]="ok: the exe updated the demo install, then the Linux program did"
  else
    outcome[demo]="FAILED: the Linux program on the demo prefix"
    failed=1
  fi
  if [ -n "${prefix}" ]; then rm -rf "$(dirname "${prefix}")"; fi
else
  outcome[demo]="FAILED: scripts/demo.sh"
  failed=1
fi
outcome[demo]+=" ($((SECONDS - started)) s)"

echo
echo "=== Summary"
for step in "${presets[@]}" bench demo; do
  printf '%-12s %s\n' "${step}" "${outcome[$step]}"
done
exit "${failed}"
