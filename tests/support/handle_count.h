// Platform objects opened through the seam and toolkit objects made and not
// yet given back, so that a test can assert that an operation left none
// behind.
#pragma once

namespace testing_support {
int OpenHandles();
}
