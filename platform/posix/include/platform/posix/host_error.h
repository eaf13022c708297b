// Why the layer's last failed call on this thread failed, as the host told
// it. Kept per thread, as Windows keeps its last error, and taken by the
// caller right after the call it belongs to: a later failure elsewhere
// cannot stand in for it.
#pragma once

#include <string>

namespace platform {

struct HostError {
  int error = 0;     // the host's errno; 0: no call failed since the last clearing
  std::string path;  // the Win32 path as the call was given it
  std::string host;  // where it leads on the host; "" when nowhere
};

// Forgets this thread's last failure.
void ClearHostError();
// This thread's last failure since ClearHostError.
HostError LastHostError();

}  // namespace platform
