// Whether Wine runs in a prefix. While its server runs, the files of the
// programs it runs are open under share modes only the server knows, and
// the registry it holds may be newer than user.reg on disk: the program
// must then leave the prefix alone.
//
// A prefix's server lives in a directory named server-<device>-<inode> of
// the prefix in hex, works in it, and holds a lock on the "lock" file there
// while it runs. Wine's builds put that directory in different places
// (upstream: /tmp/.wine-<uid>; Debian's: /run/user/<uid>/wine, or else the
// directory under $TMPDIR, or /tmp, that the prefix's "wineserver" file
// names), and a game started from a launcher need not share the
// program's TMPDIR, nor its /tmp (wine_processes.h). So the guard looks at
// the lock in each of those places, under $TMPDIR and /tmp alike, and at
// every process of the user; it trusts a directory only as Wine does:
// owned by the user and closed to everyone else.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace linux_program {

enum class WineState {
  Free,      // no server of the prefix runs
  Running,   // its server runs
  Unknown,   // a place its server would use cannot be examined
  NotYours,  // the prefix belongs to another user, which Wine refuses
  Started,   // a server started while the files were written
};

// Who runs the program, as Wine's builds name the places of its servers
// after it.
struct WineUser {
  uid_t uid = 0;
  std::optional<std::string> tmpdir;  // $TMPDIR; none when it is unset
};

class WineGuard {
 public:
  // `prefix` empty: no prefix, nothing to guard.
  WineGuard(const std::string& prefix, const WineUser& user);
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
  // After the last write, with the locks still held: whether a server
  // started meanwhile where no lock kept it from starting (another TMPDIR,
  // another /tmp), or cannot be ruled out. Then the state is Started.
  bool StartedWhileWriting();
  void Release();

  WineState state() const { return state_; }
  // Why the program refuses, or (Started) what the user must do: one line,
  // "" while the state is Free.
  std::string Refusal() const;

 private:
  WineState Examine(bool take);
  // Sets serverName_; false with the state when the prefix cannot be used.
  bool ServerName(WineState* state);

  std::string prefix_;  // absolute, as given otherwise
  WineUser user_;
  std::string serverName_;  // server-<device>-<inode>, once examined
  WineState state_ = WineState::Free;
  bool decided_ = false;
  std::string detail_;  // the place that could not be examined, or the owner
  std::vector<int> locks_;
};

}  // namespace linux_program
