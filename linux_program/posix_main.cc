// The Linux program's start: the exe it is handed (the release's one
// carrier) and its own configuration (where the registry and the drives
// are) must be usable before the updater asks anything, and its exit code
// tells the outcome the driver returns.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "linux_program/configuration.h"
#include "linux_program/drive_map.h"
#include "linux_program/failure_line.h"
#include "linux_program/release_exe.h"
#include "linux_program/wine_server.h"
#include "platform/terminal.h"
#include "platform/win32.h"
#include "updater/messages.h"
#include "updater/payload_table.h"
#include "updater/update_driver.h"
#include "updater/update_status.h"

namespace {

const char kUsage[] =
    "usage: PlovikUpdate [-y|--yes] PATH/TO/PlovikUpdate.exe -- writes the release that "
    "PlovikUpdate.exe carries over the game, with WINEPREFIX set to the game's Wine prefix, or "
    "PLOVIK_REGISTRY set to a registry file and PLOVIK_DRIVE_C (PLOVIK_DRIVE_D, ...) to the "
    "directories that stand for the drives; -y answers the question Yes\n";

// Exit codes: 0 only when the update is done.
constexpr int kSetupExit = 1;  // the configuration is unusable; nothing asked
constexpr int kUsageExit = 2;
constexpr int kAnsweredNoExit = 3;  // No, or no answer: nothing changed
constexpr int kNotInstalledExit = 4;
constexpr int kWriteFailedExit = 5;
constexpr int kPackageBrokenExit = 6;
constexpr int kWineRunningExit = 7;  // Wine runs in the prefix; nothing asked

// How long a Wine server may take to end: it lingers about 3 s after its
// last program.
constexpr int kWineServerWaitMs = 8000;

int ExitCodeFor(UpdateStatus status) {
  switch (status) {
    case UpdateStatus::Done:
      return 0;
    case UpdateStatus::NotInstalled:
      return kNotInstalledExit;
    case UpdateStatus::WriteFailed:
      return kWriteFailedExit;
    case UpdateStatus::PackageBroken:
      break;
  }
  return kPackageBrokenExit;
}

struct Arguments {
  bool help = false;
  bool yes = false;
  const char* exe = nullptr;
};

// Options before or after the exe, as GNU tools take them; "--" ends them.
// False on an unknown option, or not exactly one exe.
bool ParseArguments(int argc, char** argv, Arguments* args) {
  int operands = 0;
  bool options = true;
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (options && std::strcmp(arg, "--") == 0) {
      options = false;
    } else if (options && std::strcmp(arg, "--help") == 0) {
      args->help = true;
    } else if (options && (std::strcmp(arg, "-y") == 0 || std::strcmp(arg, "--yes") == 0)) {
      args->yes = true;
    } else if (options && arg[0] == '-' && arg[1] != '\0') {
      return false;
    } else {
      args->exe = arg;
      ++operands;
    }
  }
  return args->help || (operands == 1 && *args->exe);
}

// What the run will update, for the line before the question.
std::string GameLine(const std::string& prefix) {
  if (!prefix.empty()) return "Game: the Wine prefix " + prefix;
  linux_program::DriveRoot root;
  linux_program::FindDriveRoot('C', &root);
  return "Game: drive C: " + root.host + " (" + root.variable + ")";
}

int Run(const Arguments& args) {
  // Behind a running Wine's back the program could rewrite a running game's
  // files or read a stale user.reg: it touches nothing there.
  std::string prefix;
  if (linux_program::FindPrefix(&prefix) &&
      !linux_program::WineServerEnds(prefix, kWineServerWaitMs)) {
    std::fprintf(stderr,
                 "PlovikUpdate: Wine is running in %s: close the game and every Wine program in "
                 "that prefix (or run WINEPREFIX=%s wineserver -k), then run this again\n",
                 prefix.c_str(), prefix.c_str());
    return kWineRunningExit;
  }
  // The values the updater reads must have a form in the program's code page.
  std::vector<linux_program::NeededValue> needed;
  for (const PayloadEntry& row : kPayloadTable)
    needed.push_back({kGameKeyPath, row.directoryValue});
  std::string problem;
  if (!linux_program::CheckHostSetup(needed.data(), static_cast<int>(needed.size()), &problem)) {
    std::fprintf(stderr, "PlovikUpdate: %s\n", problem.c_str());
    return kSetupExit;
  }
  // Standard output is the record of what was shown; these go to the terminal.
  const std::string version = linux_program::ReleaseFileVersion();
  std::fprintf(stderr, "Release: %s (file version %s)\n", args.exe,
               version.empty() ? "unknown" : version.c_str());
  std::fprintf(stderr, "%s\n", GameLine(prefix).c_str());
  if (args.yes) platform::AnswerQuestionsYes();
  UpdateStatus status = UpdateStatus::PackageBroken;
  int code = kAnsweredNoExit;
  if (RunUpdate(&status)) {
    code = ExitCodeFor(status);
    const std::string why = linux_program::FailureLine(status);
    if (!why.empty()) std::fprintf(stderr, "PlovikUpdate: %s\n", why.c_str());
  } else {
    std::puts("Nothing was changed.");
  }
  std::fflush(stdout);
  platform::ReleaseHeldSignals();
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  Arguments args;
  if (!ParseArguments(argc, argv, &args) || args.help) {
    std::fputs(kUsage, args.help ? stdout : stderr);
    return args.help ? 0 : kUsageExit;
  }
  std::string problem;
  if (!linux_program::UseReleaseExe(args.exe, &problem)) {
    std::fprintf(stderr, "PlovikUpdate: %s: %s\n", args.exe, problem.c_str());
    return kPackageBrokenExit;
  }
  const int code = Run(args);
  linux_program::ForgetReleaseExe();
  return code;
}
