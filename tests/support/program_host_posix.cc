// Natively the tests set our layer up as the Linux program's users do:
// through its variables (PLOVIK_DRIVE_X, PLOVIK_REGISTRY, WINEPREFIX), read
// afresh at each call, so that a test's ScopedEnv takes effect at once.
// Compiled into every test program (tests/support/CMakeLists.txt).
#include "linux_program/environment_host.h"

namespace {

const bool kHostSet = (platform::SetHost(&linux_program::EnvironmentHost()), true);

}  // namespace
