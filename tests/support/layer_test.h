// The fixture of the POSIX layer's own tests, and what they share.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform/win32.h"
#include "tests/seam/seam.h"
#include "tests/support/host_files.h"
#include "tests/support/scoped_env.h"
#include "tests/support/scratch_dir.h"

namespace platform_test {

using testing_support::HostExists;
using testing_support::HostMode;
using testing_support::ReadHostFile;
using testing_support::ScopedEnv;
using testing_support::ScratchDir;
using testing_support::WriteHostFile;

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

}  // namespace platform_test
