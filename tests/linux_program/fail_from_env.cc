// Arms the call seam from the environment before main() runs:
// PLOVIK_TEST_FAIL=NAME fails NAME's next invocation ("new" for the next
// object the toolkit or the driver makes). Test builds of the program only.
#include <cstdlib>

#include "tests/seam/seam.h"

namespace {

const bool g_armed = [] {
  const char* name = std::getenv("PLOVIK_TEST_FAIL");
  if (name == nullptr || *name == '\0') return false;
  seam::Fail(name);
  return true;
}();

}  // namespace
