// MemBlock against the platform's movable memory: the states and edge cases
// that need no injected fault, on every platform.
#include "toolkit/mem_block.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Copies count bytes from GetData whatever GetSize says, so the caller must know that many are
// readable, such as the 16 zero bytes of an empty block.
std::vector<BYTE> Contents(MemBlock* block, size_t count) {
  const BYTE* data = static_cast<const BYTE*>(block->GetData());
  return std::vector<BYTE>(data, data + count);
}

// Each test gets a fresh block. TearDown expects the last Release to return 0. A test that has
// already released the block sets it to nullptr so that TearDown skips it.
class MemBlockTest : public testing::Test {
 protected:
  void TearDown() override {
    if (block != nullptr) EXPECT_EQ(0, block->Release());
  }
  MemBlock* block = new MemBlock;
};

// An empty block reports size 0, yet GetData is never null there and 16 zero bytes can be read
// from it.
TEST_F(MemBlockTest, NewBlockIsEmptyWithSixteenZeroBytes) {
  EXPECT_EQ(0, block->GetSize());
  ASSERT_NE(nullptr, block->GetData());
  EXPECT_EQ(std::vector<BYTE>(16, 0), Contents(block, 16));
}

// Alloc(0) succeeds and moves GetData off the zero area to storage of its own. Its one byte reads
// 0 while the size stays 0.
TEST_F(MemBlockTest, AllocZeroHoldsOneZeroByteOutsideTheZeroArea) {
  void* zeroArea = block->GetData();
  ASSERT_TRUE(block->Alloc(0));
  EXPECT_EQ(0, block->GetSize());
  EXPECT_NE(zeroArea, block->GetData());
  EXPECT_EQ(0, *static_cast<BYTE*>(block->GetData()));
}

// Alloc is refused while storage is held. The pointer, the size of 5 and the bytes "abcde" all
// survive the refused request for 8.
TEST_F(MemBlockTest, SecondAllocIsRefusedAndKeepsStorage) {
  ASSERT_TRUE(block->Alloc(5));
  EXPECT_EQ(std::vector<BYTE>(5, 0), Contents(block, 5));
  std::memcpy(block->GetData(), "abcde", 5);
  void* before = block->GetData();
  EXPECT_FALSE(block->Alloc(8));
  EXPECT_EQ(5, block->GetSize());
  EXPECT_EQ(before, block->GetData());
  EXPECT_EQ(0, std::memcmp(block->GetData(), "abcde", 5));
}

// ReAlloc only resizes storage already held. On an empty block it fails and leaves the zero area
// as the data.
TEST_F(MemBlockTest, ReAllocOnEmptyBlockObtainsNothing) {
  void* zeroArea = block->GetData();
  EXPECT_FALSE(block->ReAlloc(10));
  EXPECT_EQ(0, block->GetSize());
  EXPECT_EQ(zeroArea, block->GetData());
}

// Negative sizes fail for both calls, down to INT32_MIN. The refused ReAllocs leave the 3 bytes
// "xyz" and the size as they were.
TEST_F(MemBlockTest, NegativeSizesAreRefused) {
  EXPECT_FALSE(block->Alloc(-1));
  EXPECT_EQ(0, block->GetSize());
  EXPECT_EQ(std::vector<BYTE>(16, 0), Contents(block, 16));

  ASSERT_TRUE(block->Alloc(3));
  std::memcpy(block->GetData(), "xyz", 3);
  EXPECT_FALSE(block->ReAlloc(-1));
  EXPECT_FALSE(block->ReAlloc(INT32_MIN));
  EXPECT_EQ(3, block->GetSize());
  EXPECT_EQ(0, std::memcmp(block->GetData(), "xyz", 3));
}

// Growing from 4 to 8 keeps 1..4 and reads the 4 new bytes as zero. Shrinking to 2 keeps only the
// first two.
TEST_F(MemBlockTest, ReAllocKeepsContentsAndZeroesGrowth) {
  ASSERT_TRUE(block->Alloc(4));
  const BYTE start[] = {1, 2, 3, 4};
  std::memcpy(block->GetData(), start, 4);
  ASSERT_TRUE(block->ReAlloc(8));
  EXPECT_EQ(8, block->GetSize());
  EXPECT_EQ((std::vector<BYTE>{1, 2, 3, 4, 0, 0, 0, 0}), Contents(block, 8));
  ASSERT_TRUE(block->ReAlloc(2));
  EXPECT_EQ(2, block->GetSize());
  EXPECT_EQ((std::vector<BYTE>{1, 2}), Contents(block, 2));
}

// ReAlloc(0) succeeds with size 0 but keeps its own storage: the old first byte 0x7f is still
// there, not the zero area.
TEST_F(MemBlockTest, ReAllocZeroKeepsTheFirstByte) {
  ASSERT_TRUE(block->Alloc(4));
  std::memcpy(block->GetData(), "\x7f\x01\x02\x03", 4);
  ASSERT_TRUE(block->ReAlloc(0));
  EXPECT_EQ(0, block->GetSize());
  EXPECT_EQ(0x7f, *static_cast<BYTE*>(block->GetData()));
}

// Free on an empty block does nothing. After 6 bytes of 0xEE are freed, the block is back on the
// all-zero area, and a new Alloc(6) reads zeros, not the old 0xEE.
TEST_F(MemBlockTest, FreeEmptiesAndAllowsAnotherAlloc) {
  void* zeroArea = block->GetData();
  block->Free();  // nothing held: nothing happens
  EXPECT_EQ(0, block->GetSize());
  ASSERT_TRUE(block->Alloc(6));
  std::memset(block->GetData(), 0xEE, 6);
  block->Free();
  EXPECT_EQ(0, block->GetSize());
  EXPECT_EQ(zeroArea, block->GetData());
  EXPECT_EQ(std::vector<BYTE>(16, 0), Contents(block, 16));
  ASSERT_TRUE(block->Alloc(6));
  EXPECT_EQ(std::vector<BYTE>(6, 0), Contents(block, 6));
}

// The count starts at 1 from new: two AddRefs give 2 and 3, and two Releases come back to 1. The
// final Release returns 0 and gives the storage back, so block is cleared to keep TearDown from
// releasing it a second time.
TEST_F(MemBlockTest, ReferenceCounting) {
  EXPECT_EQ(2, block->AddRef());
  EXPECT_EQ(3, block->AddRef());
  EXPECT_EQ(2, block->Release());
  EXPECT_EQ(1, block->Release());
  ASSERT_TRUE(block->Alloc(16));   // still working
  EXPECT_EQ(0, block->Release());  // gives the storage back and destroys the block
  block = nullptr;
}

// 7 MiB block: its last byte starts at zero and is set to 0x5A. Shrinking to 16 drops that byte,
// so after growing back to kSize it reads 0, not 0x5A.
TEST_F(MemBlockTest, LargeBlockRoundTrip) {
  constexpr LONG kSize = 7 * 1024 * 1024;
  ASSERT_TRUE(block->Alloc(kSize));
  BYTE* data = static_cast<BYTE*>(block->GetData());
  EXPECT_EQ(0, data[kSize - 1]);
  data[kSize - 1] = 0x5A;
  ASSERT_TRUE(block->ReAlloc(16));
  ASSERT_TRUE(block->ReAlloc(kSize));
  EXPECT_EQ(0, static_cast<BYTE*>(block->GetData())[kSize - 1]);  // growth reads as zero
}

}  // namespace
