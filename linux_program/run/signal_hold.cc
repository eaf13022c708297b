#include "linux_program/run/signal_hold.h"

#include <signal.h>

#include <initializer_list>

namespace linux_program {
namespace {

// One hold for the process, whichever watcher started it: the signal mask
// and SIGXFSZ's action are the process's.
struct Held {
  bool holding = false;
  sigset_t before;
  struct sigaction fileSizeBefore;
};

Held& State() {
  static Held held;
  return held;
}

}  // namespace

void SignalHold::Shown(bool asked, bool yes) {
  if (asked && yes) {
    Hold();
  } else if (!asked) {
    Release();
  }
}

void SignalHold::Hold() {
  Held& state = State();
  if (state.holding) return;
  // All but the faults of the program's own (which cannot wait), the
  // signals that by default end nothing, and SIGXFSZ: a held signal that is
  // ignored still waits, and would end the process when let go.
  sigset_t held;
  sigfillset(&held);
  for (int kept : {SIGILL, SIGTRAP, SIGABRT, SIGBUS, SIGFPE, SIGSEGV, SIGSYS, SIGCHLD, SIGCONT,
                   SIGTSTP, SIGTTIN, SIGTTOU, SIGURG, SIGWINCH, SIGXFSZ}) {
    sigdelset(&held, kept);
  }
  struct sigaction ignore = {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  if (sigaction(SIGXFSZ, &ignore, &state.fileSizeBefore) != 0) return;
  state.holding = sigprocmask(SIG_BLOCK, &held, &state.before) == 0;
  if (!state.holding) sigaction(SIGXFSZ, &state.fileSizeBefore, nullptr);
}

void SignalHold::Release() {
  Held& state = State();
  if (!state.holding) return;
  state.holding = false;
  sigaction(SIGXFSZ, &state.fileSizeBefore, nullptr);
  sigprocmask(SIG_SETMASK, &state.before, nullptr);
}

}  // namespace linux_program
