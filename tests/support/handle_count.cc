/*
 * Sums the seam's live platform handles and live non-throwing new objects.
 */
#include "tests/support/handle_count.h"

#include "tests/seam/seam.h"

namespace testing_support {
int OpenHandles() { return seam::LiveHandles() + seam::LiveObjects(); }
}  // namespace testing_support
