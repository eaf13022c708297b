// The Linux program's start: the exe it is handed (the release's one
// carrier) and its own configuration (where the registry and the drives
// are) must be usable before the updater asks anything, and its exit code
// tells the outcome the driver returns.
#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "linux_program/configuration/configuration.h"
#include "linux_program/configuration/layer_setup.h"
#include "linux_program/configuration/registry_source.h"
#include "linux_program/configuration/settings.h"
#include "linux_program/release/maker_certificate.h"
#include "linux_program/release/release_exe.h"
#include "linux_program/run/failure_line.h"
#include "linux_program/run/outcome.h"
#include "linux_program/run/signal_hold.h"
#include "linux_program/search/prefix_choice.h"
#include "linux_program/terminal/terminal_presenter.h"
#include "linux_program/wine_guard/wine_server.h"
#include "platform/setup.h"
#include "updater/messages.h"
#include "updater/payload_table.h"
#include "updater/update_driver.h"

namespace {

using linux_program::kNotInstalledExit;
using linux_program::kPackageBrokenExit;
using linux_program::kSetupExit;
using linux_program::kSeveralPrefixesExit;
using linux_program::kUsageExit;
using linux_program::kWineRunningExit;
using linux_program::kWineStartedExit;

// Printed with the program's name, twice.
const char kUsage[] =
    "usage: %s [-y|--yes] [--prefix DIR] PATH/TO/PlovikUpdate.exe\n"
    "       %s --list | --help | --version\n"
    "Writes the release that PlovikUpdate.exe carries over the game in a Wine prefix: the one "
    "--prefix or WINEPREFIX names, else the one prefix found holding the game (--list lists "
    "them); or, with PLOVIK_REGISTRY set to a registry file and PLOVIK_DRIVE_C (PLOVIK_DRIVE_D, "
    "...) to the directories that stand for the drives, over those. -y answers the question "
    "Yes.\n";

// How long a Wine server may take to end: it lingers about 3 s after its
// last program.
constexpr int kWineServerWaitMs = 8000;

// The Wine guard as the layer's write gate: a Wine started while the
// question waited is caught at the first write.
class GuardGate : public platform::WriteGate {
 public:
  explicit GuardGate(linux_program::WineGuard* guard) : guard_(guard) {}
  bool MayWrite() override { return guard_->MayWrite(); }

 private:
  linux_program::WineGuard* guard_;
};

int ExitCodeFor(linux_program::WineState state) {
  return state == linux_program::WineState::NotYours ? kSetupExit : kWineRunningExit;
}

// Opens /dev/null for each standard descriptor the program was started
// without, so that no file it opens takes that place: a question would read
// its answer from the terminal, or the record would go into a file.
void OpenMissingStandardDescriptors() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    const int null = open("/dev/null", O_RDWR);  // the lowest free descriptor: fd
    if (null > fd) close(null);
  }
}

// What the command line asks beside the run's settings.
struct Request {
  bool help = false;
  bool version = false;
  bool list = false;
};

// Options before or after the exe, as GNU tools take them; "--" ends them.
// False on an unknown option, an empty --prefix, or not exactly one exe
// (none with --list).
bool ParseArguments(int argc, char** argv, Request* args, linux_program::Settings* settings) {
  int operands = 0;
  bool options = true;
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (options && std::strcmp(arg, "--") == 0) {
      options = false;
    } else if (options && std::strcmp(arg, "--help") == 0) {
      args->help = true;
    } else if (options && std::strcmp(arg, "--version") == 0) {
      args->version = true;
    } else if (options && std::strcmp(arg, "--list") == 0) {
      args->list = true;
    } else if (options && (std::strcmp(arg, "-y") == 0 || std::strcmp(arg, "--yes") == 0)) {
      settings->answerYes = true;
    } else if (options && std::strcmp(arg, "--prefix") == 0 && i + 1 < argc) {
      settings->prefixOption = argv[++i];
    } else if (options && std::strncmp(arg, "--prefix=", 9) == 0) {
      settings->prefixOption = arg + 9;
    } else if (options && arg[0] == '-' && arg[1] != '\0') {
      return false;
    } else {
      settings->exe = arg;
      ++operands;
    }
  }
  if (args->help || args->version) return true;
  if (settings->prefixOption && settings->prefixOption->empty()) return false;
  return args->list ? operands == 0 && !settings->prefixOption
                    : operands == 1 && !settings->exe.empty();
}

// What the run will update, for the line before the question.
std::string GameLine(const linux_program::Settings& settings,
                     const linux_program::Configuration& config) {
  if (!settings.prefix.empty()) return "Game: the Wine prefix " + settings.prefix;
  const linux_program::HostDrive& drive = *config.drives['C' - 'A'];
  return "Game: drive C: " + drive.host + " (" + drive.variable + ")";
}

int Run(const linux_program::Settings& settings, const linux_program::Signer& signer, bool pinned) {
  // Behind a running Wine's back the program could rewrite a running game's
  // files or read a stale user.reg: it touches nothing there. Wine's builds
  // keep its servers in places named after the user and TMPDIR.
  linux_program::WineUser user;
  user.uid = getuid();
  user.tmpdir = settings.tmpDir;
  linux_program::WineGuard guard(settings.prefix, user);
  if (guard.Look(kWineServerWaitMs) != linux_program::WineState::Free) {
    std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, guard.Refusal().c_str());
    return ExitCodeFor(guard.state());
  }
  // The values the updater reads must have a form in the program's code page.
  std::vector<linux_program::NeededValue> needed;
  for (const PayloadEntry& row : kPayloadTable)
    needed.push_back({kGameKeyPath, row.directoryValue});
  // The program reads the game's key alone: a registry of millions of keys
  // is not held in memory.
  std::string problem;
  linux_program::Configuration config;
  if (!linux_program::CheckHostSetup(settings, {kGameKeyPath}, needed.data(),
                                     static_cast<int>(needed.size()), &config, &problem)) {
    std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, problem.c_str());
    return kSetupExit;
  }
  // Standard output is the record of what was shown; these go to the terminal.
  const std::string version = linux_program::ReleaseFileVersion();
  std::fprintf(stderr, "Release: %s (file version %s, %s)\n", settings.exe.c_str(),
               version.empty() ? "unknown" : version.c_str(),
               linux_program::SignatureText(signer, pinned).c_str());
  std::fprintf(stderr, "%s\n", GameLine(settings, config).c_str());
  // The layer is handed what the checks passed, once: the run sees nothing
  // else.
  GuardGate gate(&guard);
  linux_program::SignalHold hold;
  linux_program::TerminalPresenter presenter(settings.answerYes, &hold);
  platform::Setup setup = linux_program::LayerSetup(config);
  setup.writes = &gate;
  setup.presenter = &presenter;
  platform::InstallSetup(std::move(setup));
  UpdateReport report;
  const RunOutcome outcome = RunUpdate(&report);
  // Nothing more may ask the gate or the presenter, which end with this run.
  platform::InstallSetup(platform::Setup());
  // A Wine that no lock kept out (another TMPDIR, another /tmp) may have
  // started while the files were written: the game it runs must start again.
  const bool started = guard.StartedWhileWriting();
  guard.Release();
  int code;
  if (guard.state() != linux_program::WineState::Free && !started) {
    std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, guard.Refusal().c_str());
    code = ExitCodeFor(guard.state());
  } else {
    code = linux_program::ExitCodeFor(outcome, report.status);
    std::string why = outcome == RunOutcome::Reported ? linux_program::FailureLine(report)
                      : outcome == RunOutcome::NotStarted
                          ? "the updater could not start: out of memory"
                          : "";
    // The exe's bytes are held from the check: only memory for a payload's
    // block can be wanting.
    if (outcome == RunOutcome::Reported && report.step == UpdateStep::LoadPayload) {
      why = settings.exe + ": " + linux_program::PayloadNotLoaded(report.row);
    }
    if (!why.empty()) std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, why.c_str());
    if (outcome != RunOutcome::Reported) std::puts("Nothing was changed.");
    if (started) {
      std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, guard.Refusal().c_str());
      if (code == 0) code = kWineStartedExit;
    }
  }
  std::fflush(stdout);
  hold.Release();
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  OpenMissingStandardDescriptors();
  // The one reading of the command line and the environment.
  Request args;
  linux_program::Settings settings;
  linux_program::ReadEnvironment(environ, &settings);
  if (!ParseArguments(argc, argv, &args, &settings) || args.help) {
    std::fprintf(args.help ? stdout : stderr, kUsage, program_invocation_short_name,
                 program_invocation_short_name);
    return args.help ? 0 : kUsageExit;
  }
  if (args.version) {
    std::printf("%s %s\n", program_invocation_short_name, PLOVIK_VERSION);
    return 0;
  }
  if (args.list) {
    switch (linux_program::ListPrefixes(settings, kGameKeyPath)) {
      case linux_program::Listing::Whole:
        return 0;
      case linux_program::Listing::Incomplete:
        return kSeveralPrefixesExit;
      case linux_program::Listing::None:
        break;
    }
    return kNotInstalledExit;
  }
  // Checked whole before anything else: a refused exe asks nothing.
  const std::string maker = linux_program::kMakerCertificatePem;
  linux_program::Signer signer;
  std::string problem;
  if (!linux_program::UseReleaseExe(settings.exe.c_str(), maker, &signer, &problem)) {
    std::fprintf(stderr, "%s: %s: %s\n", program_invocation_short_name, settings.exe.c_str(),
                 problem.c_str());
    return kPackageBrokenExit;
  }
  int code = kNotInstalledExit;
  switch (linux_program::ChoosePrefix(kGameKeyPath, &settings)) {
    case linux_program::PrefixChoice::Chosen:
      code = Run(settings, signer, !maker.empty());
      break;
    case linux_program::PrefixChoice::NotFound:
      break;
    case linux_program::PrefixChoice::Several:
    case linux_program::PrefixChoice::Incomplete:
      code = kSeveralPrefixesExit;
      break;
    case linux_program::PrefixChoice::Refused:
      code = kUsageExit;
      break;
  }
  linux_program::ForgetReleaseExe();
  return code;
}
