#include "linux_program/run/update_run.h"

#include <unistd.h>

#include <utility>
#include <vector>

#include "linux_program/configuration/layer_setup.h"
#include "linux_program/release/release_exe.h"
#include "linux_program/run/failure_line.h"
#include "linux_program/run/outcome.h"
#include "updater/messages.h"
#include "updater/payload_table.h"
#include "updater/update_driver.h"

namespace linux_program {
namespace {

// How long a Wine server may take to end: it lingers about 3 s after its
// last program.
constexpr int kWineServerWaitMs = 8000;

// The Wine guard as the layer's write gate: a Wine started while the
// question waited is caught at the first write.
class GuardGate : public platform::WriteGate {
 public:
  explicit GuardGate(WineGuard* guard) : guard_(guard) {}
  bool MayWrite() override { return guard_->MayWrite(); }

 private:
  WineGuard* guard_;
};

int ExitCodeFor(WineState state) {
  return state == WineState::NotYours ? kSetupExit : kWineRunningExit;
}

}  // namespace

// Both front ends show this line: what the exe says of itself goes here.
std::string ReleaseLine(const Settings& settings, const Signer& signer, bool pinned) {
  const std::string version = ReleaseFileVersion();
  return "Release: " + settings.exe + " (file version " + (version.empty() ? "unknown" : version) +
         ", " + SignatureText(signer, pinned) + ")";
}

std::string GameLine(const Settings& settings, const Configuration& config) {
  if (!settings.prefix.empty()) return "Game: the Wine prefix " + settings.prefix;
  const HostDrive& drive = *config.drives['C' - 'A'];
  return "Game: drive C: " + drive.host + " (" + drive.variable + ")";
}

int RunUpdateShownBy(const Settings& settings, RunFrontEnd* front) {
  // Behind a running Wine's back the program could rewrite a running game's
  // files or read a stale user.reg: it touches nothing there. Wine's builds
  // keep its servers in places named after the user and TMPDIR.
  WineUser user;
  user.uid = getuid();
  user.tmpdir = settings.tmpDir;
  WineGuard guard(settings.prefix, user);
  while (guard.Look(kWineServerWaitMs) != WineState::Free) {
    if (!front->WineInTheWay(guard)) return ExitCodeFor(guard.state());
  }
  // The values the updater reads must have a form in the program's code page.
  std::vector<NeededValue> needed;
  for (const PayloadEntry& row : kPayloadTable)
    needed.push_back({kGameKeyPath, row.directoryValue});
  // The program reads the game's key alone: a registry of millions of keys
  // is not held in memory.
  std::string problem;
  Configuration config;
  if (!CheckHostSetup(settings, {kGameKeyPath}, needed.data(), static_cast<int>(needed.size()),
                      &config, &problem)) {
    front->CannotUse(problem);
    return kSetupExit;
  }
  front->Starting(settings, config);
  // The layer is handed what the checks passed, once: the run sees nothing
  // else.
  GuardGate gate(&guard);
  platform::Setup setup = LayerSetup(config);
  setup.writes = &gate;
  setup.presenter = front->Presenter();
  platform::InstallSetup(std::move(setup));
  UpdateReport report;
  const RunOutcome outcome = RunUpdate(&report);
  // Nothing more may ask the gate or the presenter, which end with this run.
  platform::InstallSetup(platform::Setup());
  // A Wine that no lock kept out (another TMPDIR, another /tmp) may have
  // started while the files were written: the game it runs must start again.
  const bool started = guard.StartedWhileWriting();
  guard.Release();
  RunEnd end;
  if (guard.state() != WineState::Free && !started) {
    end.code = ExitCodeFor(guard.state());
    end.line = guard.Refusal();
  } else {
    end.code = ExitCodeFor(outcome, report.status);
    end.line = outcome == RunOutcome::Reported     ? FailureLine(report)
               : outcome == RunOutcome::NotStarted ? "the updater could not start: out of memory"
                                                   : "";
    // The exe's bytes are held from the check: only memory for a payload's
    // block can be wanting.
    if (outcome == RunOutcome::Reported && report.step == UpdateStep::LoadPayload) {
      end.line = settings.exe + ": " + PayloadNotLoaded(report.row);
    }
    end.nothingChanged = outcome != RunOutcome::Reported;
    if (started) {
      end.wineLine = guard.Refusal();
      if (end.code == 0) end.code = kWineStartedExit;
    }
  }
  front->Ended(end);
  return end.code;
}

}  // namespace linux_program
