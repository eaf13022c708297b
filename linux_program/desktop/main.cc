// The Linux program for a player at a desktop: started by the file
// manager's "Open With" on the downloaded PlovikUpdate.exe, it makes the
// same choices as plovik-update (the exe's checks, the prefix search, the
// Wine guard, the run: run/update_run.h) and shows each in a window. Its
// exit codes are plovik-update's.
#include <errno.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "linux_program/configuration/settings.h"
#include "linux_program/desktop/choice_windows.h"
#include "linux_program/desktop/desktop_presenter.h"
#include "linux_program/desktop/message_window.h"
#include "linux_program/registry/registry_model.h"
#include "linux_program/release/maker_certificate.h"
#include "linux_program/release/release_exe.h"
#include "linux_program/run/outcome.h"
#include "linux_program/run/signal_hold.h"
#include "linux_program/run/standard_descriptors.h"
#include "linux_program/run/update_run.h"
#include "linux_program/search/prefix_choice.h"
#include "updater/messages.h"

namespace {

using linux_program::Settings;

const char kUsage[] =
    "usage: %s PATH/TO/PlovikUpdate.exe\n"
    "Shows in windows what plovik-update asks and says on a terminal, and writes the release "
    "that PlovikUpdate.exe carries over the game in its Wine prefix.\n";

// Each refusal and failure also goes to standard error, where the desktop
// keeps a program's messages.
void Say(const std::string& line) {
  std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, line.c_str());
}

// The game's directory as the run reads it: the default value of its key.
std::string GameDirectory(const linux_program::Configuration& config) {
  const linux_program::ReadKey* key = linux_program::FindKey(config.registry, kGameKeyPath);
  const linux_program::ReadValue* value = key ? linux_program::FindValue(*key, "") : nullptr;
  if (value == nullptr) return "";
  return linux_program::Utf8FromCp932(value->data.substr(0, value->data.find('\0')));
}

class DesktopFrontEnd : public linux_program::RunFrontEnd {
 public:
  // `launcher`: the launcher whose record led to the prefix, or how it was
  // chosen.
  // `releaseLine`: what the checks found of the exe (run/update_run.h).
  DesktopFrontEnd(std::string launcher, std::string releaseLine)
      : launcher_(std::move(launcher)), releaseLine_(std::move(releaseLine)), presenter_(&hold_) {}

  bool WineInTheWay(const linux_program::WineGuard& guard) override {
    Say(guard.Refusal());
    if (!wine_.LookAgain(guard)) return false;
    wine_.Looking();
    return true;
  }
  void CannotUse(const std::string& problem) override {
    wine_.Close();
    Say(problem);
    linux_program::ShowFailure("The game's Wine prefix cannot be used", problem);
  }
  void Starting(const Settings& settings, const linux_program::Configuration& config) override {
    wine_.Close();
    std::vector<std::string> header = {releaseLine_, linux_program::GameLine(settings, config)};
    if (!launcher_.empty()) header.push_back("Launcher: " + launcher_);
    const std::string directory = GameDirectory(config);
    if (!directory.empty()) header.push_back("The game's directory: " + directory);
    presenter_.SetHeader(header);
  }
  platform::BoxPresenter* Presenter() override { return &presenter_; }
  void Ended(const linux_program::RunEnd& end) override {
    if (!end.line.empty()) Say(end.line);
    if (!end.wineLine.empty()) Say(end.wineLine);
    hold_.Release();
    // The outcome, now that the prefix is let go; the updater that could
    // not start showed none. A Wine that started meanwhile is told with it.
    const std::string told =
        end.wineLine.empty() ? end.line
                             : (end.line.empty() ? end.wineLine : end.line + "\n" + end.wineLine);
    if (!presenter_.ShowKept(told) && !told.empty()) {
      linux_program::ShowFailure("The game could not be updated", told);
    }
  }

 private:
  const std::string launcher_;
  const std::string releaseLine_;
  linux_program::SignalHold hold_;
  linux_program::DesktopPresenter presenter_;
  linux_program::WineWindow wine_;
};

// Settles the prefix as plovik-update does; where the search leaves the
// choice open, the player makes it. The exit code when nothing is to be
// run, else -1 with `launcher` set.
int SettlePrefix(Settings* settings, std::string* launcher) {
  const linux_program::PrefixDecision decision = DecidePrefix(kGameKeyPath, settings);
  const linux_program::PrefixSearch& search = decision.search;
  // What the search passed over or could not examine, named beside the
  // choices.
  std::vector<std::string> unread = search.skipped;
  unread.insert(unread.end(), search.unexamined.begin(), search.unexamined.end());
  for (const std::string& line : unread) Say(line);
  switch (decision.choice) {
    case linux_program::PrefixChoice::Chosen:
      if (decision.searched) {
        *launcher = search.found.front().launcher;
      } else if (settings->winePrefix && !settings->prefix.empty()) {
        *launcher = "WINEPREFIX";
      }
      return -1;
    case linux_program::PrefixChoice::NotFound: {
      const std::string where = WhereSearched(decision.roots, search);
      Say(where);
      const std::string chosen =
          linux_program::ChoosePrefixByHand(where, unread, decision.roots.home);
      if (chosen.empty()) return linux_program::kNotInstalledExit;
      settings->prefix = linux_program::WithoutTrailingSlashes(chosen);
      *launcher = "chosen by hand";
      return -1;
    }
    case linux_program::PrefixChoice::Incomplete:
      // Places could not be examined: the player chooses, never the search.
      if (search.found.empty()) {
        const std::string where = linux_program::Incomplete(search);
        Say(where);
        const std::string chosen =
            linux_program::ChoosePrefixByHand(where, unread, decision.roots.home);
        if (chosen.empty()) return linux_program::kSeveralPrefixesExit;
        settings->prefix = linux_program::WithoutTrailingSlashes(chosen);
        *launcher = "chosen by hand";
        return -1;
      }
      [[fallthrough]];
    case linux_program::PrefixChoice::Several: {
      const int chosen = linux_program::ChooseAmong(search.found, unread);
      if (chosen < 0) return linux_program::kSeveralPrefixesExit;
      const linux_program::FoundPrefix& found = search.found[chosen];
      settings->prefix = linux_program::WithoutTrailingSlashes(found.path);
      *launcher = found.launcher;
      return -1;
    }
    case linux_program::PrefixChoice::Refused:
      break;
  }
  return linux_program::kUsageExit;
}

int Update(Settings* settings) {
  // Checked whole before anything else, as plovik-update checks it.
  const std::string maker = linux_program::kMakerCertificatePem;
  linux_program::Signer signer;
  std::string problem;
  if (!linux_program::UseReleaseExe(settings->exe.c_str(), maker, &signer, &problem)) {
    const std::string refusal = settings->exe + ": " + problem;
    Say(refusal);
    linux_program::ShowBrokenExe(refusal);
    return linux_program::kPackageBrokenExit;
  }
  std::string launcher;
  int code = SettlePrefix(settings, &launcher);
  if (code < 0) {
    DesktopFrontEnd front(launcher, linux_program::ReleaseLine(*settings, signer, !maker.empty()));
    code = linux_program::RunUpdateShownBy(*settings, &front);
  }
  linux_program::ForgetReleaseExe();
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  linux_program::OpenMissingStandardDescriptors();
  // The one reading of the environment and the command line; GTK takes its
  // own options (--display) first.
  Settings settings;
  linux_program::ReadEnvironment(environ, &settings);
  const bool display = gtk_init_check(&argc, &argv);
  int first = 1;
  if (argc > 1 && std::strcmp(argv[1], "--") == 0) first = 2;
  if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
    std::printf(kUsage, program_invocation_short_name);
    return 0;
  }
  if (argc != first + 1 || (first == 1 && argv[1][0] == '-') || argv[first][0] == '\0') {
    std::fprintf(stderr, kUsage, program_invocation_short_name);
    return linux_program::kUsageExit;
  }
  settings.exe = argv[first];
  if (!display) {
    Say("cannot open the display: in a terminal, run plovik-update " + settings.exe);
    return linux_program::kSetupExit;
  }
  return Update(&settings);
}
