/*
 * Snapshots the seam's live-handle count before each test and compares it afterwards;
 * FileAttributes reads a path's attributes through unseamed search calls.
 */
#include "tests/support/layer_test.h"

namespace platform_test {

void LayerTest::SetUp() { open_ = seam::LiveHandles(); }

void LayerTest::TearDown() { EXPECT_EQ(seam::LiveHandles(), open_) << "platform objects leaked"; }

DWORD FileAttributes(const std::string& path) {
  WIN32_FIND_DATAA found;
  const HANDLE search = seam::Real("FindFirstFileA", &FindFirstFileA)(path.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return INVALID_FILE_ATTRIBUTES;
  // The search handle is closed once the first match has been read.
  seam::Real("FindClose", &FindClose)(search);
  return found.dwFileAttributes;
}

}  // namespace platform_test
