// Whether Wine runs in a prefix. While its server runs, the files of the
// programs it runs are open under share modes only the server knows, and
// the registry it holds may be newer than user.reg on disk: the program
// must then leave the prefix alone.
//
// A prefix's server lives in a directory named server-<device>-<inode> of
// the prefix in hex, and holds a lock on the "lock" file there while it
// runs. Wine's builds put that directory in different places (upstream:
// /tmp/.wine-<uid>; Debian's: /run/user/<uid>/wine, or else the directory
// under $TMPDIR, or /tmp, that the prefix's "wineserver" file names); the
// guard looks in each, and trusts a directory only as Wine does: owned by
// the user and closed to everyone else.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace linux_program {

enum class WineState {
  Free,      // no server of the prefix runs
  Running,   // its server runs
  Unknown,   // a place its server would use cannot be examined
  NotYours,  // the prefix belongs to another user, which Wine refuses
};

class WineGuard {
 public:
  // `prefix` empty: no prefix, nothing to guard. `tmpDir`: TMPDIR, where
  // Debian's Wine may keep the server's directory (unset: /tmp).
  WineGuard(const std::string& prefix, const std::optional<std::string>& tmpDir);
  ~WineGuard();
  WineGuard(const WineGuard&) = delete;
  WineGuard& operator=(const WineGuard&) = delete;

  // Before anything is read or asked: waits up to `waitMs` for a running
  // server to end (a server lingers a few seconds after its last program).
  // Only looks; takes no lock.
  WineState Look(int waitMs);
  // Right before the first write: takes the lock in every server directory
  // Wine would use for the prefix, as a starting server would, so that no
  // Wine can start there until Release. False when a server runs or a place
  // cannot be examined. Decided once; later calls repeat the answer.
  bool MayWrite();
  void Release();

  WineState state() const { return state_; }
  // Why the program refuses: one line, "" while the state is Free.
  std::string Refusal() const;

 private:
  WineState Examine(bool take);

  std::string prefix_;  // absolute, as given otherwise
  std::string tmpDir_;
  WineState state_ = WineState::Free;
  bool decided_ = false;
  std::string detail_;  // the place that could not be examined, or the owner
  std::vector<int> locks_;
};

}  // namespace linux_program
