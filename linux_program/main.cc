// The Linux program's start: the exe it is handed (the release's one
// carrier) and its own configuration (where the registry and the drives
// are) must be usable before the updater asks anything, and its exit code
// tells the outcome the driver returns.
#include <errno.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "linux_program/configuration/settings.h"
#include "linux_program/release/maker_certificate.h"
#include "linux_program/release/release_exe.h"
#include "linux_program/run/outcome.h"
#include "linux_program/run/signal_hold.h"
#include "linux_program/run/standard_descriptors.h"
#include "linux_program/run/update_run.h"
#include "linux_program/search/prefix_choice.h"
#include "linux_program/terminal/terminal_presenter.h"
#include "platform/setup.h"
#include "updater/messages.h"

namespace {

using linux_program::kNotInstalledExit;
using linux_program::kPackageBrokenExit;
using linux_program::kSeveralPrefixesExit;
using linux_program::kUsageExit;

// Printed with the program's name, twice.
const char kUsage[] =
    "usage: %s [-y|--yes] [--prefix DIR] PATH/TO/PlovikUpdate.exe\n"
    "       %s --list | --help | --version\n"
    "Writes the release that PlovikUpdate.exe carries over the game in a Wine prefix: the one "
    "--prefix or WINEPREFIX names, else the one prefix found holding the game (--list lists "
    "them); or, with PLOVIK_REGISTRY set to a registry file and PLOVIK_DRIVE_C (PLOVIK_DRIVE_D, "
    "...) to the directories that stand for the drives, over those. -y answers the question "
    "Yes.\n";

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

// The run on the terminal: the lines before the question and why it failed
// on standard error, the boxes as the terminal presenter shows them.
class TerminalFrontEnd : public linux_program::RunFrontEnd {
 public:
  TerminalFrontEnd(bool answerYes, std::string releaseLine)
      : releaseLine_(std::move(releaseLine)), presenter_(answerYes, &hold_) {}

  bool WineInTheWay(const linux_program::WineGuard& guard) override {
    Say(guard.Refusal());
    return false;
  }
  void CannotUse(const std::string& problem) override { Say(problem); }
  void Starting(const linux_program::Settings& settings,
                const linux_program::Configuration& config) override {
    // Standard output is the record of what was shown; these go to the terminal.
    std::fprintf(stderr, "%s\n", releaseLine_.c_str());
    std::fprintf(stderr, "%s\n", linux_program::GameLine(settings, config).c_str());
  }
  platform::BoxPresenter* Presenter() override { return &presenter_; }
  void Ended(const linux_program::RunEnd& end) override {
    if (!end.line.empty()) Say(end.line);
    if (end.nothingChanged) std::puts("Nothing was changed.");
    if (!end.wineLine.empty()) Say(end.wineLine);
    std::fflush(stdout);
    hold_.Release();
  }

 private:
  static void Say(const std::string& line) {
    std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, line.c_str());
  }

  const std::string releaseLine_;
  linux_program::SignalHold hold_;
  linux_program::TerminalPresenter presenter_;
};

int Run(const linux_program::Settings& settings, const std::string& releaseLine) {
  TerminalFrontEnd front(settings.answerYes, releaseLine);
  return linux_program::RunUpdateShownBy(settings, &front);
}

}  // namespace

int main(int argc, char** argv) {
  linux_program::OpenMissingStandardDescriptors();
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
      code = Run(settings, linux_program::ReleaseLine(settings, signer, !maker.empty()));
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
