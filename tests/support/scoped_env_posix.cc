/*
 * Sets or removes a variable for the whole process through setenv and unsetenv; setenv overwrites
 * any existing value.
 */
#include <stdlib.h>

#include "tests/support/scoped_env.h"

namespace testing_support {
void SetEnv(const std::string& name, const char* value) {
  if (value != nullptr) {
    setenv(name.c_str(), value, 1);
  } else {
    unsetenv(name.c_str());
  }
}
}  // namespace testing_support
