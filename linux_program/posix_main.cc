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

#include "linux_program/configuration.h"
#include "linux_program/drive_map.h"
#include "linux_program/failure_line.h"
#include "linux_program/layer_setup.h"
#include "linux_program/outcome.h"
#include "linux_program/prefix_choice.h"
#include "linux_program/registry_source.h"
#include "linux_program/release_exe.h"
#include "linux_program/signal_hold.h"
#include "linux_program/wine_server.h"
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

struct Arguments {
  bool help = false;
  bool version = false;
  bool list = false;
  bool yes = false;
  const char* prefix = nullptr;  // --prefix DIR
  const char* exe = nullptr;
};

// Options before or after the exe, as GNU tools take them; "--" ends them.
// False on an unknown option, an empty --prefix, or not exactly one exe
// (none with --list).
bool ParseArguments(int argc, char** argv, Arguments* args) {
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
      args->yes = true;
    } else if (options && std::strcmp(arg, "--prefix") == 0 && i + 1 < argc) {
      args->prefix = argv[++i];
    } else if (options && std::strncmp(arg, "--prefix=", 9) == 0) {
      args->prefix = arg + 9;
    } else if (options && arg[0] == '-' && arg[1] != '\0') {
      return false;
    } else {
      args->exe = arg;
      ++operands;
    }
  }
  if (args->help || args->version) return true;
  if (args->prefix && !*args->prefix) return false;
  return args->list ? operands == 0 && !args->prefix : operands == 1 && *args->exe;
}

// What the run will update, for the line before the question.
std::string GameLine(const std::string& prefix, const linux_program::Configuration& config) {
  if (!prefix.empty()) return "Game: the Wine prefix " + prefix;
  const linux_program::DriveRoot& root = *config.drives['C' - 'A'];
  return "Game: drive C: " + root.host + " (" + root.variable + ")";
}

int Run(const Arguments& args, const linux_program::WineUser& user) {
  // Behind a running Wine's back the program could rewrite a running game's
  // files or read a stale user.reg: it touches nothing there.
  std::string prefix;
  linux_program::FindPrefix(&prefix);
  linux_program::WineGuard guard(prefix, user);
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
  linux_program::ReadOnlyKeys({kGameKeyPath});
  std::string problem;
  linux_program::Configuration config;
  if (!linux_program::CheckHostSetup(needed.data(), static_cast<int>(needed.size()), &config,
                                     &problem)) {
    std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, problem.c_str());
    return kSetupExit;
  }
  // Standard output is the record of what was shown; these go to the terminal.
  const std::string version = linux_program::ReleaseFileVersion();
  std::fprintf(stderr, "Release: %s (file version %s)\n", args.exe,
               version.empty() ? "unknown" : version.c_str());
  std::fprintf(stderr, "%s\n", GameLine(prefix, config).c_str());
  // The layer is handed what the checks passed, once: the run sees nothing
  // else.
  GuardGate gate(&guard);
  linux_program::SignalHold hold;
  platform::Setup setup = linux_program::LayerSetup(config);
  setup.answerYes = args.yes;
  setup.writes = &gate;
  setup.boxes = &hold;
  platform::InstallSetup(std::move(setup));
  UpdateReport report;
  const RunOutcome outcome = RunUpdate(&report);
  // Nothing more may ask the gate or the watcher, which end with this run.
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
    const std::string why = outcome == RunOutcome::Reported ? linux_program::FailureLine(report)
                            : outcome == RunOutcome::NotStarted
                                ? "the updater could not start: out of memory"
                                : "";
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
  Arguments args;
  if (!ParseArguments(argc, argv, &args) || args.help) {
    std::fprintf(args.help ? stdout : stderr, kUsage, program_invocation_short_name,
                 program_invocation_short_name);
    return args.help ? 0 : kUsageExit;
  }
  if (args.version) {
    std::printf("%s %s\n", program_invocation_short_name, PLOVIK_VERSION);
    return 0;
  }
  if (args.list) {
    switch (linux_program::ListPrefixes(kGameKeyPath)) {
      case linux_program::Listing::Whole:
        return 0;
      case linux_program::Listing::Incomplete:
        return kSeveralPrefixesExit;
      case linux_program::Listing::None:
        break;
    }
    return kNotInstalledExit;
  }
  std::string problem;
  if (!linux_program::UseReleaseExe(args.exe, &problem)) {
    std::fprintf(stderr, "%s: %s: %s\n", program_invocation_short_name, args.exe, problem.c_str());
    return kPackageBrokenExit;
  }
  // Wine's builds keep its servers in places named after these.
  linux_program::WineUser user;
  user.uid = getuid();
  if (const char* tmpdir = std::getenv("TMPDIR")) user.tmpdir = tmpdir;
  int code = kNotInstalledExit;
  switch (linux_program::ChoosePrefix(args.prefix, kGameKeyPath)) {
    case linux_program::PrefixChoice::Chosen:
      code = Run(args, user);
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
