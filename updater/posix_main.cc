// The Linux program's start: it takes no arguments, and its own
// configuration (where the registry and the drives are) must be usable
// before the updater asks anything.
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/startup.h"
#include "platform/win32.h"

namespace {

const char kUsage[] =
    "usage: PlovikUpdate (no arguments) -- with WINEPREFIX set to the game's Wine prefix, "
    "or PLOVIK_REGISTRY set to a registry file and PLOVIK_DRIVE_C (PLOVIK_DRIVE_D, ...) to the "
    "directories that stand for the drives\n";

// Exit codes of the start-up, apart from the updater's own 0.
constexpr int kUsageExit = 2;
constexpr int kSetupExit = 1;

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1) {
    const bool help = argc == 2 && std::strcmp(argv[1], "--help") == 0;
    std::fputs(kUsage, help ? stdout : stderr);
    return help ? 0 : kUsageExit;
  }
  std::string problem;
  if (!platform::CheckHostSetup(&problem)) {
    std::fprintf(stderr, "PlovikUpdate: %s\n", problem.c_str());
    return kSetupExit;
  }
  char noArguments[] = "";
  return WinMain(nullptr, nullptr, noArguments, SW_SHOWNORMAL);
}
