#!/usr/bin/env bash
# Runs a command where 32-bit x86 programs can run, emulating them if need be.
#
#   with-i386-emulation.sh COMMAND [ARGUMENTS...]
#   with-i386-emulation.sh --mode   prints how i386 programs run here now:
#                                   native, emulated or nothing
#
# Where the host runs i386 code itself, or a binfmt_misc handler that
# already takes i386 ELF programs is enabled (one not registered by another
# run of this script), COMMAND just runs. Otherwise,
# as root with qemu-user-static installed, this registers a handler of its
# own that runs them through qemu-i386-static, runs COMMAND and removes the
# handler again on every way out (end, failure, INT, TERM, HUP). Handlers
# registered by others are only read, never changed. Without root or qemu
# COMMAND runs as it is (the Windows tests then report themselves skipped).
# PLOVIK_FORCE_I386_EMULATION=1 emulates even where the host runs i386 code
# itself, to try the emulated route there. Exits with COMMAND's status.
set -uo pipefail

binfmt=/proc/sys/fs/binfmt_misc
qemu=/usr/bin/qemu-i386-static
# An i386 ELF executable or shared object, as qemu's own binfmt table has it.
magic='\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00'
mask='\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff'
magic_hex=7f454c4601010100000000000000000002000300

[ "$#" -gt 0 ] || { echo "usage: $0 COMMAND [ARGUMENTS...] | --mode" >&2; exit 2; }

# An enabled handler for i386 programs; with "others", one not of this script.
i386_handler_enabled() {
  local entry
  for entry in "$binfmt"/*; do
    case "${entry##*/}" in register | status) continue ;; esac
    [ "${1:-}" = others ] && [[ "${entry##*/}" == plovik-i386-* ]] && continue
    grep -qx enabled "$entry" 2>/dev/null && grep -qs "^magic ${magic_hex}" "$entry" && return 0
  done
  return 1
}

runs_i386_natively() {
  [ -x /lib/ld-linux.so.2 ] && timeout 20 /lib/ld-linux.so.2 --version >/dev/null 2>&1
}

if [ "$1" = --mode ]; then
  # A handler takes i386 programs before the kernel's own loader does.
  if i386_handler_enabled; then echo emulated; elif runs_i386_natively; then echo native; fi
  exit 0
fi

name=""
remove_handler() {
  if [ -n "$name" ] && [ -e "$binfmt/$name" ]; then
    echo -1 >"$binfmt/$name" || echo "with-i386-emulation: could not remove $binfmt/$name" >&2
  fi
  name=""
}
child=""
# A signal goes on to the command; the handler goes once it has ended.
on_signal() {
  if [ -n "$child" ]; then kill -s "$1" -- "-$child" 2>/dev/null; wait "$child"; fi
  remove_handler
  exit "$2"
}
trap remove_handler EXIT
trap 'on_signal INT 130' INT
trap 'on_signal TERM 143' TERM
trap 'on_signal HUP 129' HUP

if [ ! -e "$binfmt/register" ] && [ "$(id -u)" = 0 ]; then
  mount -t binfmt_misc binfmt_misc "$binfmt" 2>/dev/null || true
fi

if i386_handler_enabled others; then
  echo "with-i386-emulation: an enabled binfmt handler already runs i386 programs"
elif ! i386_handler_enabled && runs_i386_natively && [ -z "${PLOVIK_FORCE_I386_EMULATION:-}" ]; then
  echo "with-i386-emulation: this host runs i386 programs itself"
elif [ -x "$qemu" ] && [ -w "$binfmt/register" ]; then
  # A handler and a name per run: two runs at once each remove only their
  # own, and neither pulls the other's from under it.
  name="plovik-i386-$$"
  # F: the kernel opens qemu now, so the handler works in any mount namespace.
  if printf ':%s:M::%s:%s:%s:F' "$name" "$magic" "$mask" "$qemu" >"$binfmt/register"; then
    echo "with-i386-emulation: registered $binfmt/$name ($qemu)"
  else
    name=""
    echo "with-i386-emulation: could not register a handler; i386 programs will not run" >&2
  fi
else
  echo "with-i386-emulation: no $qemu or no writable $binfmt; i386 programs will not run" >&2
fi

# In a process group of its own, so that a signal reaches all it started.
setsid "$@" &
child=$!
# wait returns early when a trapped signal arrives; the trap then exits.
wait "$child"
status=$?
remove_handler
exit "$status"
