// Platform objects the process holds open right now, so that a test can
// assert that an operation left none behind.
#pragma once

namespace testing_support {
int OpenHandles();
}
