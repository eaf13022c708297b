// A Wine server found by its working directory. A running server works in
// its prefix's server directory, server-<device>-<inode>, wherever that
// lies: under a TMPDIR of its own, or in a /tmp that a sandbox (Flatpak)
// gives it in a mount namespace of its own. /proc shows each process's
// working directory by that name from any namespace.
#pragma once

#include <sys/types.h>

#include <string>

namespace linux_program {

enum class ServerProcess {
  None,     // no process of the user works in such a directory
  Found,    // one does
  Unknown,  // /proc cannot be read, or the working directory of a process
            // of the user that may be a server
};

// Whether a process of `uid` works in a directory named `serverName`, in
// any parent; Found and Unknown set `detail` to the process or to what
// could not be read. `procRoot` is where proc(5) is mounted.
ServerProcess FindServerProcess(const std::string& procRoot, uid_t uid,
                                const std::string& serverName, std::string* detail);

}  // namespace linux_program
