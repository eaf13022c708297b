#!/usr/bin/env bash
# Runs a Windows test program under Wine (CTest's cross-compiling emulator),
# in the prefix PLOVIK_WINE_PREFIX names (made on first use; the build sets
# it to one of its own). Exits 77, which CTest reports as skipped, when this
# host cannot run the program.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
. "$here/wine-env.sh"

exe="$1"
shift
loader="$(wine_for_exe "$exe" || true)"
if [ -z "$loader" ]; then
  echo "skipped: this host cannot run $(basename "$exe") under Wine (no 32-bit x86 support)" >&2
  exit 77
fi
overrides="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
if [ "$(exe_machine "$exe")" = 014c ] && [ "$(i386_mode)" = emulated ]; then
  # Under qemu-user only the tests that ask for it run, with the arguments
  # they give for it; a crash ends the program instead of starting winedbg.
  if [ -z "${PLOVIK_EMULATED_ARGS+set}" ]; then
    echo "skipped: $(basename "$exe") would run under qemu-i386 emulation, too slow for this" \
         "test here; the win64 build runs it" >&2
    exit 77
  fi
  echo "$(basename "$exe") under qemu-i386 emulation, extra arguments: ${PLOVIK_EMULATED_ARGS}" >&2
  read -r -a extra <<<"$PLOVIK_EMULATED_ARGS"
  set -- "$@" "${extra[@]}"
  overrides+=";winedbg.exe=d"
fi
prefix="${PLOVIK_WINE_PREFIX:?names the Wine prefix to run in}"
wine_prefix_ready "$prefix" "$(exe_machine "$exe")"
WINEDLLOVERRIDES="$overrides" wine_env "$prefix" "$loader" "$exe" "$@"
