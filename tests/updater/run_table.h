// The driver's whole run as the design describes it, not as the driver's
// code does: every platform call in order, and what failing each leads
// to. The whole-run test checks the driver against it call by call and
// fault by fault; the whole-run fuzzer judges each faulted run by it.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "tests/seam/seam.h"
#include "updater/update_status.h"

namespace run_table {

// What failing one call of the run leads to.
enum class Effect {
  None,           // the run goes on as if nothing happened
  Quiet,          // the run ends before anything is asked or touched: no box
  Unstamped,      // the run goes on; the row's file keeps the time of writing
  EndsUntouched,  // the run ends with the step's status; the row's file as it was
  EndsEmptied,    // ... the row's file emptied by its opening, or a prefix written
};

struct Step {
  std::string name;  // the call, or a fault with no call ("new", "WriteFile.short")
  std::string call;  // as the seam records it; empty for faults with no call
  int row;           // 0: not in a row
  Effect effect;
  UpdateStatus status;  // for the effects that end the run
};

// Whether row (from 1) reads its directory value before it: the first row,
// and each whose value differs from the row before's.
bool ReadsItsValue(int row);
// The status of a run whose directory value for row cannot be read: once a
// file is written the game is plainly installed, and the rest cannot be
// written.
UpdateStatus StatusOfUnreadValue(int row);

// The steps of a run answered Yes that writes row r's payload to
// targets[r - 1] (Win32 paths, which appear in the calls' arguments).
std::vector<Step> Steps(const std::vector<std::string>& targets);

// The calls a test may fail: those of the call list that can fail, then the
// seam's faults without a call of their own.
std::vector<std::string> FaultNames();

// How often a run makes the call (or meets the fault) name.
int Occurrences(const std::vector<Step>& steps, const std::string& name);

// What failing name's nth occurrence, once or from then on, leads to.
struct Expectation {
  bool quiet = false;  // no box, no status
  UpdateStatus status = UpdateStatus::Done;
  int endRow = 4;  // rows from here on are not written
  Effect endEffect = Effect::None;
  std::set<int> unstamped;
};
Expectation Expect(const std::vector<Step>& steps, const std::string& name, int nth,
                   seam::Repeat repeat);

// The statuses a failure of name may bring about itself, at any occurrence.
std::set<UpdateStatus> StatusesOfFailing(const std::vector<Step>& steps, const std::string& name);
// Whether a failure of name may cost a row its stamp.
bool MayTakeAStamp(const std::vector<Step>& steps, const std::string& name);

}  // namespace run_table
