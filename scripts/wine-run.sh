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
prefix="${PLOVIK_WINE_PREFIX:?names the Wine prefix to run in}"
wine_prefix_ready "$prefix"
wine_env "$prefix" "$loader" "$exe" "$@"
