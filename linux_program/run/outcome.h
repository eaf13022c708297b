// The Linux program's exit codes: 0 only when the update is done.
#pragma once

#include "updater/update_driver.h"

namespace linux_program {

constexpr int kSetupExit = 1;  // the configuration is unusable; nothing asked
constexpr int kUsageExit = 2;
constexpr int kAnsweredNoExit = 3;  // No, or no answer: nothing changed
constexpr int kNotInstalledExit = 4;
constexpr int kWriteFailedExit = 5;
constexpr int kPackageBrokenExit = 6;
constexpr int kWineRunningExit = 7;  // Wine runs in the prefix, or may: nothing written
// No prefix chosen: the game is in more than one, or places the search
// could not examine may hold it; nothing asked.
constexpr int kSeveralPrefixesExit = 8;
constexpr int kNotStartedExit = 9;    // the updater could not start; nothing asked
constexpr int kWineStartedExit = 10;  // done, but Wine started in the prefix meanwhile

// The code for what RunUpdate came to; `status` counts once it reported.
int ExitCodeFor(RunOutcome outcome, UpdateStatus status);

}  // namespace linux_program
