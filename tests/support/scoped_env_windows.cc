// The C runtime's copy of the environment, which getenv reads: "NAME=" with
// nothing after it removes the variable.
#include <stdlib.h>

#include "tests/support/scoped_env.h"

namespace testing_support {
void SetEnv(const std::string& name, const char* value) {
  _putenv((name + "=" + (value != nullptr ? value : "")).c_str());
}
}  // namespace testing_support
