# Sourced by the scripts that run Windows programs under Wine. Sourcing it
# defines functions and exports nothing: Wine's settings reach only the
# commands run through wine_env.
#
#   wine_env PREFIX COMMAND...  runs COMMAND with Wine's settings in PREFIX
#   wine_prefix_ready PREFIX    makes (once) a throwaway prefix in PREFIX
#   wine_for_exe EXE            prints the Wine loader that runs EXE (32 or 64
#                               bit), or nothing when this host cannot run it
#
# Wine's settings make it quiet and deterministic: no installer dialogs,
# Japanese ANSI code page (932, from PLOVIK_WINE_LOCALE, by default
# ja_JP.UTF-8), a fixed time zone (TZ, by default Japan's).
wine_env() {
  local prefix="$1"
  shift
  env WINEPREFIX="$prefix" WINEDEBUG="${WINEDEBUG:--all}" \
    WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}" \
    LC_ALL="${PLOVIK_WINE_LOCALE:-ja_JP.UTF-8}" TZ="${TZ:-Asia/Tokyo}" "$@"
}

# 32-bit Windows code needs the host to run 32-bit x86 code; some virtual
# machines cannot. 64-bit programs only need wine64.
# A binfmt handler that emulates i386 (qemu-user) does not count: Wine under
# emulation takes minutes per process. PLOVIK_WINE32=1 or 0 overrides.
host_runs_i386() {
  case "${PLOVIK_WINE32:-}" in 1) return 0 ;; 0) return 1 ;; esac
  if grep -qs '^enabled' /proc/sys/fs/binfmt_misc/qemu-i386 2>/dev/null; then return 1; fi
  [ -x /lib/ld-linux.so.2 ] && timeout 20 /lib/ld-linux.so.2 --version >/dev/null 2>&1
}

wine_for_exe() {
  local exe="$1" machine
  machine=$(od -An -tx2 -j $(( $(od -An -tu4 -j60 -N4 "$exe") + 4 )) -N2 "$exe" | tr -d ' ')
  case "$machine" in
    8664) [ -x /usr/lib/wine/wine64 ] && echo /usr/lib/wine/wine64 ;;
    014c) host_runs_i386 && command -v wine ;;
  esac
}

wine_loader_for_prefix() {
  if [ -x /usr/lib/wine/wine64 ]; then echo /usr/lib/wine/wine64; else command -v wine; fi
}

wine_prefix_ready() {
  local prefix="$1"
  mkdir -p "$(dirname "$prefix")"
  (
    flock 9
    if [ ! -f "$prefix/.plovik-ready" ]; then
      rm -rf "$prefix"
      wine_env "$prefix" "$(wine_loader_for_prefix)" wineboot -i >/dev/null 2>&1
      wine_env "$prefix" wineserver -w
      touch "$prefix/.plovik-ready"
    fi
  ) 9>"$prefix.lock"
}
