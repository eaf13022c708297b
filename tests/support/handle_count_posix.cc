/*
 * Sums our layer's open handles and live global memory objects.
 */
#include "platform/faults.h"
#include "tests/support/handle_count.h"

namespace testing_support {
int OpenHandles() { return platform::OpenHandleCount() + platform::LiveGlobalCount(); }
}  // namespace testing_support
