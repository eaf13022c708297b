// A fresh directory for one test, removed afterwards, and small file helpers.
// Paths handed to the platform use '\' as separator, as on Windows.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/test_setup.h"

namespace testing_support {

using Bytes = std::vector<uint8_t>;

class ScratchDir {
 public:
  // On drive Z: (the default) the directory keeps its host path, since Z:
  // maps the host's root, as Wine maps it (natively the test setup's, see
  // test_setup.h). On any other drive the directory is that drive's root,
  // in the test setup for as long as it lives.
  explicit ScratchDir(char drive = 'Z');
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  // The path of name inside the directory, in the platform's form.
  std::string PathOf(const std::string& name) const;
  // The same file for the test's own checks ("" for the directory).
  std::filesystem::path HostPath(const std::string& name = "") const;
  void WriteFile(const std::string& name, const Bytes& bytes) const;
  Bytes ReadFile(const std::string& name) const;
  bool Exists(const std::string& name) const;

 private:
  std::filesystem::path root_;
  char drive_;
  std::optional<ScopedDrive> mapping_;
};

Bytes Sequence(size_t count, uint8_t first = 1);

}  // namespace testing_support
