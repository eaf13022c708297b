// The Linux program's start: its own configuration (where the registry and
// the drives are) must be usable before the updater asks anything, and its
// exit code tells the outcome the driver returns.
#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "linux_program/configuration.h"
#include "linux_program/drive_map.h"
#include "linux_program/failure_line.h"
#include "linux_program/registry_source.h"
#include "linux_program/wine_server.h"
#include "platform/terminal.h"
#include "platform/win32.h"
#include "updater/messages.h"
#include "updater/payload_table.h"
#include "updater/update_driver.h"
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

}  // namespace

int main(int argc, char** argv) {
  OpenMissingStandardDescriptors();
  const bool help = argc == 2 && std::strcmp(argv[1], "--help") == 0;
  const bool yes =
      argc == 2 && (std::strcmp(argv[1], "-y") == 0 || std::strcmp(argv[1], "--yes") == 0);
  if (argc > 1 && !yes) {
    std::fputs(kUsage, help ? stdout : stderr);
    return help ? 0 : kUsageExit;
  }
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
  // The program reads the game's key alone: a registry of millions of keys
  // is not held in memory.
  linux_program::ReadOnlyKeys({kGameKeyPath});
  std::string problem;
  if (!linux_program::CheckHostSetup(needed.data(), static_cast<int>(needed.size()), &problem)) {
    std::fprintf(stderr, "PlovikUpdate: %s\n", problem.c_str());
    return kSetupExit;
  }
  if (yes) platform::AnswerQuestionsYes();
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
