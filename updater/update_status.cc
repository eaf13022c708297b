/*
 * Maps each run status to the text and icon of its closing message box.
 */
#include "updater/update_status.h"

#include "updater/messages.h"

OutcomeBox OutcomeBoxFor(UpdateStatus status) {
  switch (status) {
    case UpdateStatus::Done:
      return {kDoneText, MB_OK | MB_ICONINFORMATION};
    case UpdateStatus::PackageBroken:
      return {kPackageBrokenText, MB_OK | MB_ICONWARNING};
    case UpdateStatus::WriteFailed:
      return {kWriteFailedText, MB_OK | MB_ICONWARNING};
    case UpdateStatus::NotInstalled:
      // NotInstalled and any out-of-range value reach the error box below.
      break;
  }
  return {kNotInstalledText, MB_OK | MB_ICONERROR};
}
