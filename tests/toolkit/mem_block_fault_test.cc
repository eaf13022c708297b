// MemBlock when the platform refuses: allocation, locking, resizing, freeing.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/seam/seam.h"
#include "toolkit/mem_block.h"

namespace {

using seam::Fail;
using seam::Hits;
using seam::LiveHandles;
using seam::Repeat;

class MemBlockFaultTest : public testing::Test {
 protected:
  seam::Scope faults;
  int globalsBefore = LiveHandles();
};

TEST_F(MemBlockFaultTest, RefusedAllocationLeavesTheBlockEmpty) {
  MemBlock* block = new MemBlock;
  void* zeroArea = block->GetData();
  Fail("GlobalAlloc");
  EXPECT_FALSE(block->Alloc(10));
  EXPECT_EQ(1, Hits("GlobalAlloc"));
  EXPECT_EQ(0, block->GetSize());
  EXPECT_EQ(zeroArea, block->GetData());
  EXPECT_EQ(globalsBefore, LiveHandles());
  EXPECT_TRUE(block->Alloc(10));  // the next request is granted
  EXPECT_EQ(0, block->Release());
  EXPECT_EQ(globalsBefore, LiveHandles());
}

TEST_F(MemBlockFaultTest, RefusedLockGivesTheNewMemoryBackAtOnce) {
  MemBlock* block = new MemBlock;
  Fail("GlobalLock");
  EXPECT_FALSE(block->Alloc(10));
  EXPECT_EQ(1, Hits("GlobalLock"));
  EXPECT_EQ(0, block->GetSize());
  EXPECT_EQ(globalsBefore, LiveHandles());
  EXPECT_EQ(0, block->Release());
}

TEST_F(MemBlockFaultTest, RefusedResizeKeepsHandleSizeAndContents) {
  MemBlock* block = new MemBlock;
  ASSERT_TRUE(block->Alloc(4));
  std::memcpy(block->GetData(), "\x01\x02\x03\x04", 4);
  Fail("GlobalReAlloc");
  EXPECT_FALSE(block->ReAlloc(64));
  EXPECT_EQ(1, Hits("GlobalReAlloc"));
  EXPECT_EQ(4, block->GetSize());
  EXPECT_EQ(0, std::memcmp(block->GetData(), "\x01\x02\x03\x04", 4));
  EXPECT_TRUE(block->ReAlloc(64));  // storage locked again and still usable
  EXPECT_EQ(0, std::memcmp(block->GetData(), "\x01\x02\x03\x04", 4));
  EXPECT_EQ(0, block->Release());
  EXPECT_EQ(globalsBefore, LiveHandles());
}

// The lock that follows a resize fails, on the resized or on the unchanged
// storage: ReAlloc is false, GetData never hands out the lost address, and
// the storage is still given back.
TEST_F(MemBlockFaultTest, LockFailingAfterResize) {
  for (bool resizeRefused : {false, true}) {
    SCOPED_TRACE(resizeRefused ? "after a refused resize" : "after a resize");
    seam::Reset();
    MemBlock* block = new MemBlock;
    ASSERT_TRUE(block->Alloc(32));
    void* zeroArea = nullptr;
    if (resizeRefused) Fail("GlobalReAlloc");
    Fail("GlobalLock");
    EXPECT_FALSE(block->ReAlloc(8));
    EXPECT_EQ(1, Hits("GlobalLock"));
    EXPECT_EQ(resizeRefused ? 1 : 0, Hits("GlobalReAlloc"));
    EXPECT_EQ(0, block->GetSize());  // nothing may be written through GetData
    zeroArea = block->GetData();
    EXPECT_NE(nullptr, zeroArea);
    EXPECT_EQ(0, *static_cast<BYTE*>(zeroArea));
    EXPECT_EQ(globalsBefore + 1, LiveHandles());
    block->Free();
    EXPECT_EQ(globalsBefore, LiveHandles());
    EXPECT_TRUE(block->Alloc(8));
    EXPECT_EQ(0, block->Release());
    EXPECT_EQ(globalsBefore, LiveHandles());
  }
}

// The platform refuses to free and keeps the object (a failed GlobalFree of
// the seam gives the object back; this one does not).
HGLOBAL WINAPI KeepAndRefuse(HGLOBAL memory) { return memory; }

TEST_F(MemBlockFaultTest, RefusedFreeKeepsTheRecordAndAsksAgainLater) {
  MemBlock* block = new MemBlock;
  ASSERT_TRUE(block->Alloc(5));
  seam::Replace("GlobalFree", &KeepAndRefuse);
  block->Free();
  seam::Replace("GlobalFree", seam::Real("GlobalFree"));
  EXPECT_EQ(1, seam::Calls("GlobalFree"));
  EXPECT_EQ(5, block->GetSize());
  EXPECT_FALSE(block->Alloc(5));  // still holding
  EXPECT_EQ(globalsBefore + 1, LiveHandles());
  block->Free();
  EXPECT_EQ(0, block->GetSize());
  EXPECT_EQ(globalsBefore, LiveHandles());
  EXPECT_EQ(0, block->Release());
}

TEST_F(MemBlockFaultTest, RefusedFreeAtTheLastReleaseStillDestroysTheObject) {
  MemBlock* block = new MemBlock;
  ASSERT_TRUE(block->Alloc(5));
  seam::Replace("GlobalFree", &KeepAndRefuse);
  EXPECT_EQ(0, block->Release());
  EXPECT_EQ(1, seam::Calls("GlobalFree"));
  // The platform kept the storage it refused to free; the object is gone.
  EXPECT_EQ(globalsBefore + 1, LiveHandles());
}

}  // namespace
