// Windows keeps its own last error, which the Windows program does not
// report: there is nothing more to take here (the POSIX layer's
// platform/host_error.h keeps the host's reason per thread).
#pragma once

namespace platform {

struct HostError {};

inline void ClearHostError() {}
inline HostError LastHostError() { return {}; }

}  // namespace platform
