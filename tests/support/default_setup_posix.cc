// Natively every test program starts on the test setup (test_setup.h):
// drive Z: maps the host's root, and nothing else is there yet. Compiled
// into every test program (tests/support/CMakeLists.txt).
#include "tests/support/test_setup.h"

namespace {

const bool kInstalled = (testing_support::InstallTestSetup(), true);

}  // namespace
