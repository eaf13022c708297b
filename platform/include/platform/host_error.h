// Why the layer's last failed call on this thread failed, as the host told
// it: kept by our POSIX layer; on Windows nothing beyond the platform's own
// last error, which the program does not report.
#pragma once

#ifdef _WIN32
#include "platform/windows/host_error.h"
#else
#include "platform/posix/host_error.h"
#endif
