// Shared fixtures for the platform layer's tests.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <string>

#include "platform/win32.h"
#include "tests/seam/seam.h"

namespace platform_test {

// Sets an environment variable for a scope and restores it afterwards.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::string old_;
  bool had_;
};

// A fresh directory under the test temporary directory, removed with all
// its contents at the end of the scope. It is also drive T: for Win32 paths.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  // Host path of `name` inside the directory ("" for the directory).
  std::string Host(const std::string& name = "") const;
  // Win32 path of `name` (code page 932, '\' separators) inside it.
  static std::string Win(const std::string& name);

 private:
  std::string path_;
  ScopedEnv drive_;
};

// Every test starts with a clean fault table and must leave as many
// platform objects open as it found (counted by the seam).
class LayerTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

 private:
  seam::Scope faults_;
  int open_ = 0;
};

// The attributes of the file or directory at path, as a search reports
// them; INVALID_FILE_ATTRIBUTES when there is none. The search goes past the
// seam, so it is neither counted nor failed.
DWORD FileAttributes(const std::string& path);

void WriteHostFile(const std::string& path, const std::string& bytes);
std::string ReadHostFile(const std::string& path);
bool HostExists(const std::string& path);
mode_t HostMode(const std::string& path);

}  // namespace platform_test
