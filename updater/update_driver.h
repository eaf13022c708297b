// The updater's whole run: ask, find the game, write the payloads, report.
#pragma once

#include "platform/host_error.h"
#include "platform/win32.h"
#include "updater/update_status.h"

// The step at which a run stopped short of Done.
enum class UpdateStep {
  None,         // nothing failed
  OpenKey,      // RegOpenKeyExA refused the game's key
  ReadValue,    // the row's directory value was missing, unreadable or named nothing
  LoadPayload,  // the row's payload could not be loaded
  Join,         // the directory value and the file name made no path
  Open,         // the target could not be created
  Write,        // the payload could not be written into it
};

// What a run came to, carried with the failure from where it happened; each
// run starts from these values.
struct UpdateFindings {
  UpdateStatus status = UpdateStatus::Done;  // what the outcome box reported
  UpdateStep step = UpdateStep::None;
  int row = -1;                      // the payload table's row being written; -1 for none
  LSTATUS registry = ERROR_SUCCESS;  // OpenKey, ReadValue: the registry call's result
  // ReadValue: the value held nothing before its end. Join: the directory
  // read; Open, Write: the target path.
  bool empty = false;
  platform::HostError host;  // Open, Write: why the platform refused
};

// The findings with the text they name.
struct UpdateReport : UpdateFindings {
  static constexpr int kTextBytes = 1024;

  CHAR text[kTextBytes];  // RunUpdate empties it
};

enum class RunOutcome {
  Reported,    // the question was answered Yes; the report says what came of it
  AnsweredNo,  // the question was not answered Yes: nothing was done
  NotStarted,  // the updater could not make its objects, and asked nothing
};

RunOutcome RunUpdate(UpdateReport* report);
