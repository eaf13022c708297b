// A fresh directory for one test, removed afterwards, and small file helpers.
// Paths handed to the toolkit use '\' as separator, as on Windows.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace testing_support {

using Bytes = std::vector<uint8_t>;

class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  // The path of name inside the directory, in the toolkit's form.
  std::string PathOf(const std::string& name) const;
  // The same file for the test's own checks.
  std::filesystem::path HostPath(const std::string& name) const;
  void WriteFile(const std::string& name, const Bytes& bytes) const;
  Bytes ReadFile(const std::string& name) const;
  bool Exists(const std::string& name) const;

 private:
  std::filesystem::path root_;
};

Bytes Sequence(size_t count, uint8_t first = 1);

}  // namespace testing_support
