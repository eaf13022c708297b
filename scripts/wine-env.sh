# Sourced by the scripts that run Windows programs under Wine. Sourcing it
# defines functions and exports nothing: Wine's settings reach only the
# commands run through wine_env.
#
#   wine_env PREFIX COMMAND...  runs COMMAND with Wine's settings in PREFIX
#   wine_prefix_ready PREFIX [014c]
#                               makes (once) a throwaway prefix in PREFIX;
#                               with 014c, one that also runs 32-bit programs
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

# How this host runs 32-bit x86 code: "native", "emulated" (a binfmt handler
# hands it to qemu-user, see with-i386-emulation.sh; every 32-bit Wine
# process then takes a minute or more) or not at all (nothing). 64-bit
# programs only need wine64. PLOVIK_WINE32=1 or 0 overrides.
i386_mode() {
  case "${PLOVIK_WINE32:-}" in 1) echo native; return ;; 0) return ;; esac
  "$(dirname "${BASH_SOURCE[0]}")/with-i386-emulation.sh" --mode
}

host_runs_i386() { [ -n "$(i386_mode)" ]; }

# The machine field of a PE image's file header: 014c (i386) or 8664.
exe_machine() {
  od -An -tx2 -j $(( $(od -An -tu4 -j60 -N4 "$1") + 4 )) -N2 "$1" | tr -d ' '
}

wine_for_exe() {
  case "$(exe_machine "$1")" in
    8664) [ -x /usr/lib/wine/wine64 ] && echo /usr/lib/wine/wine64 ;;
    014c) host_runs_i386 && command -v wine ;;
  esac
}

wine_loader_for_prefix() {
  if [ -x /usr/lib/wine/wine64 ]; then echo /usr/lib/wine/wine64; else command -v wine; fi
}

wine_prefix_ready() {
  local prefix="$1" machine="${2:-}"
  mkdir -p "$(dirname "$prefix")"
  (
    flock 9
    # A prefix made while 32-bit code could not run lacks its 32-bit half.
    if [ ! -f "$prefix/.plovik-ready" ] || { [ "$machine" = 014c ] &&
       [ ! -e "$prefix/drive_c/windows/syswow64/kernel32.dll" ]; }; then
      rm -rf "$prefix"
      wine_env "$prefix" "$(wine_loader_for_prefix)" wineboot -i >/dev/null 2>&1
      wine_env "$prefix" wineserver -w
      touch "$prefix/.plovik-ready"
    fi
    # Wine draws the window frame's buttons with its Marlett font (from
    # fonts-wine); without it the close button shows an "r". This Wine does
    # not take fonts from /usr/share/wine/fonts by itself, only from the
    # prefix's Fonts directory.
    local marlett=/usr/share/wine/fonts/marlett.ttf
    if [ -f "$marlett" ] && [ ! -f "$prefix/drive_c/windows/Fonts/marlett.ttf" ]; then
      cp "$marlett" "$prefix/drive_c/windows/Fonts/"
    fi
  ) 9>"$prefix.lock"
}
