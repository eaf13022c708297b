// The test setup of tests/support/test_setup.h as our layer takes it, for
// the layer's and the Linux program's own tests (natively only).
#pragma once

#include <functional>
#include <string>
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

// A write gate holding every change back, as the Linux program's does
// while Wine runs in its prefix; counts how often it was asked.
class HoldingBack : public platform::WriteGate {
 public:
  bool MayWrite() override {
    ++asked;
    return false;
  }
  int asked = 0;
};

// Every entry of the host tree below `root`, sorted, with what a change
// could touch: its kind and mode, last-write time and a file's bytes.
std::vector<std::string> TreeOf(const std::string& root);

}  // namespace testing_support
