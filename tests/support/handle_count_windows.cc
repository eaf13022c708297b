/*
 * Counts every handle the process holds, as Windows reports it.
 */
#include "platform/win32.h"
#include "tests/support/handle_count.h"

namespace testing_support {
int OpenHandles() {
  DWORD count = 0;
  GetProcessHandleCount(GetCurrentProcess(), &count);
  return static_cast<int>(count);
}
}  // namespace testing_support
