// One update of the chosen prefix, the same whichever front end shows it:
// the Wine guard, the host's checks, the layer's setup and the driver, in
// that order. The front end (the terminal's, the desktop's) is told what
// each step came to and shows it its own way; it decides nothing the run
// decides.
#pragma once

#include <string>

#include "linux_program/configuration/configuration.h"
#include "linux_program/configuration/settings.h"
#include "linux_program/release/release_exe.h"
#include "linux_program/wine_guard/wine_server.h"
#include "platform/setup.h"

namespace linux_program {

// How a run ended.
struct RunEnd {
  int code = 0;  // the program's exit code (run/outcome.h)
  // Why the update failed or was refused, in one line; "" when nothing
  // failed (done, or answered No).
  std::string line;
  bool nothingChanged = false;  // the run never got past the question
  // A Wine started in the prefix while the files were written: the game
  // must start again (run/outcome.h's kWineStartedExit when all else went
  // well). "" when none did.
  std::string wineLine;
};

class RunFrontEnd {
 public:
  // Wine runs in the prefix, or may (`guard.state()`, `guard.Refusal()`):
  // nothing has been read, asked or written. True to look again.
  virtual bool WineInTheWay(const WineGuard& guard) = 0;
  // The configuration cannot be used: one line saying why. Nothing asked.
  virtual void CannotUse(const std::string& problem) = 0;
  // The checks passed; the question comes next.
  virtual void Starting(const Settings& settings, const Configuration& config) = 0;
  // Shows the run's boxes; must outlive the run.
  virtual platform::BoxPresenter* Presenter() = 0;
  // The run is over and the prefix let go.
  virtual void Ended(const RunEnd& end) = 0;

 protected:
  ~RunFrontEnd() = default;
};

// Updates the game where `settings` says (settings.prefix settled:
// search/prefix_choice.h), with the release exe in use
// (release/release_exe.h). Returns the exit code.
int RunUpdateShownBy(const Settings& settings, RunFrontEnd* front);

// The lines before the question. The release: the exe, what it says of
// itself (its file version) and who signed it, as the checks found
// (release/release_exe.h); `pinned`: the program holds the maker's
// certificate.
std::string ReleaseLine(const Settings& settings, const Signer& signer, bool pinned);
// The game: the prefix, or the directory that stands for drive C:.
std::string GameLine(const Settings& settings, const Configuration& config);

}  // namespace linux_program
