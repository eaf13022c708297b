// Signals held while the program writes. A question answered Yes starts
// what it allows: the program's writes, which take well under a second and
// which an interrupted run would leave cut short. Every signal that would
// end the process from outside (SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1,
// SIGPIPE, SIGALRM, ...) is therefore held from that answer until the next
// box that asks nothing (the outcome) has been shown; then it takes effect,
// as it asked. SIGXFSZ, which a write past the file-size limit raises, is
// ignored meanwhile: that write fails, and the outcome says so.
#pragma once

namespace linux_program {

// Told of each box by the presenter; holds and lets go.
class SignalHold {
 public:
  SignalHold() = default;
  SignalHold(const SignalHold&) = delete;
  SignalHold& operator=(const SignalHold&) = delete;
  ~SignalHold() { Release(); }

  // `asked`: the box asked a question; `yes`: it was answered Yes (or OK).
  void Shown(bool asked, bool yes);
  // Lets the signals held since a question was answered Yes take effect.
  void Release();

 private:
  void Hold();
};

}  // namespace linux_program
