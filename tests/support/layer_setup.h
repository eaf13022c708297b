// The test setup of tests/support/test_setup.h as our layer takes it, for
// the layer's and the Linux program's own tests (natively only).
#pragma once

#include <functional>
#include <vector>

#include "platform/setup.h"

namespace testing_support {

// HKEY_CURRENT_USER from now on.
void UseRegistryKeys(std::vector<platform::RegistryKey> keys);

// The test setup with `change` made to it, for the scope.
class ScopedSetupChange {
 public:
  explicit ScopedSetupChange(const std::function<void(platform::Setup*)>& change);
  ~ScopedSetupChange();
  ScopedSetupChange(const ScopedSetupChange&) = delete;
  ScopedSetupChange& operator=(const ScopedSetupChange&) = delete;
};

}  // namespace testing_support
