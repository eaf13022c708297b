// The Linux program's start: its own configuration (where the registry and
// the drives are) must be usable before the updater asks anything, and its
// exit code tells the outcome, which the box shown last names.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "linux_program/configuration.h"
#include "platform/terminal.h"
#include "platform/win32.h"
#include "updater/messages.h"
#include "updater/payload_table.h"
#include "updater/update_status.h"

namespace {

const char kUsage[] =
    "usage: PlovikUpdate [-y|--yes] -- with WINEPREFIX set to the game's Wine prefix, "
    "or PLOVIK_REGISTRY set to a registry file and PLOVIK_DRIVE_C (PLOVIK_DRIVE_D, ...) to the "
    "directories that stand for the drives; -y answers the question Yes\n";

// Exit codes: 0 only when the update is done.
constexpr int kSetupExit = 1;  // the configuration is unusable; nothing asked
constexpr int kUsageExit = 2;
constexpr int kAnsweredNoExit = 3;  // No, or no answer: nothing changed
constexpr int kNotInstalledExit = 4;
constexpr int kWriteFailedExit = 5;
constexpr int kPackageBrokenExit = 6;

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

// The outcome from the last box shown: the question itself when it was
// answered No, else the box of one of the four outcomes.
int OutcomeExitCode() {
  platform::ShownBox box;
  if (!platform::LastShownBox(&box) || (box.style & 0xF) == MB_YESNO) {
    std::puts("Nothing was changed.");
    return kAnsweredNoExit;
  }
  for (UpdateStatus status : {UpdateStatus::Done, UpdateStatus::NotInstalled,
                              UpdateStatus::WriteFailed, UpdateStatus::PackageBroken}) {
    if (box.text == OutcomeBoxFor(status).text) return ExitCodeFor(status);
  }
  return kPackageBrokenExit;
}

}  // namespace

int main(int argc, char** argv) {
  const bool help = argc == 2 && std::strcmp(argv[1], "--help") == 0;
  const bool yes =
      argc == 2 && (std::strcmp(argv[1], "-y") == 0 || std::strcmp(argv[1], "--yes") == 0);
  if (argc > 1 && !yes) {
    std::fputs(kUsage, help ? stdout : stderr);
    return help ? 0 : kUsageExit;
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
  if (yes) platform::AnswerQuestionsYes();
  char noArguments[] = "";
  WinMain(nullptr, nullptr, noArguments, SW_SHOWNORMAL);
  const int code = OutcomeExitCode();
  std::fflush(stdout);
  platform::ReleaseHeldSignals();
  return code;
}
