// Whether Wine runs in a prefix. While its server runs, the files of the
// programs it runs are open under share modes only the server knows, and
// the registry it holds may be newer than user.reg on disk: the program
// must then leave the prefix alone.
#pragma once

#include <string>

namespace linux_program {

// True when the Wine server of `prefix` runs, found as Wine's own programs
// find it: its directory, server-<device>-<inode> of the prefix in hex,
// lies in /tmp/.wine-<uid> (Debian's Wine: in the /tmp directory that the
// prefix's "wineserver" file names), and the running server holds a lock
// on the "lock" file there. Only asks: takes no lock itself.
bool WineServerRunning(const std::string& prefix);

// Waits up to `waitMs` for that server to end (a server lingers a few
// seconds after its last program); true when none runs by then.
bool WineServerEnds(const std::string& prefix, int waitMs);

}  // namespace linux_program
