// ResLoader when a step of the lookup or the copy fails: no block, and
// nothing allocated is left behind.
#include <gtest/gtest.h>

#include "tests/seam/seam.h"
#include "tests/toolkit/test_resources.h"
#include "toolkit/mem_block.h"
#include "toolkit/res_loader.h"

namespace {

TEST(ResLoaderFaults, EachFailingStepGivesNoBlockAndLeavesNothing) {
  for (const char* step : {"FindResourceA", "SizeofResource", "LoadResource", "LockResource", "new",
                           "GlobalAlloc", "GlobalLock"}) {
    SCOPED_TRACE(step);
    seam::Scope faults;
    ResLoader* loader = new ResLoader;
    const int globalsBefore = seam::LiveHandles();
    seam::Fail(step);
    EXPECT_EQ(nullptr, loader->Load(MAKEINTRESOURCEA(kDataId), kDataType));
    EXPECT_EQ(1, seam::Hits(step));
    EXPECT_EQ(globalsBefore, seam::LiveHandles());
    // The next Load works again.
    MemBlock* block = loader->Load(MAKEINTRESOURCEA(kDataId), kDataType);
    ASSERT_NE(nullptr, block);
    EXPECT_EQ(static_cast<LONG>(kDataSize), block->GetSize());
    block->Release();
    EXPECT_EQ(globalsBefore, seam::LiveHandles());
    EXPECT_EQ(0, loader->Release());
  }
}

}  // namespace
