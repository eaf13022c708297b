/*
 * Only a Reported outcome looks at the update status; AnsweredNo and NotStarted decide the code
 * alone.
 */
#include "linux_program/run/outcome.h"

namespace linux_program {

int ExitCodeFor(RunOutcome outcome, UpdateStatus status) {
  switch (outcome) {
    case RunOutcome::AnsweredNo:
      return kAnsweredNoExit;
    case RunOutcome::NotStarted:
      return kNotStartedExit;
    case RunOutcome::Reported:
      break;
  }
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
  // PackageBroken, and any status value the switch does not name, end here.
  return kPackageBrokenExit;
}

}  // namespace linux_program
