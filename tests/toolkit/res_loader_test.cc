// ResLoader against the running test program's own resources.
#include "toolkit/res_loader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/support/scratch_dir.h"
#include "tests/toolkit/test_resources.h"
#include "toolkit/mem_block.h"

namespace {

// Copies exactly GetSize bytes from GetData, so the comparison covers the block's whole reported
// size and no more.
std::vector<BYTE> Contents(MemBlock* block) {
  const BYTE* data = static_cast<const BYTE*>(block->GetData());
  return std::vector<BYTE>(data, data + block->GetSize());
}

// Each test gets a fresh loader, and TearDown expects its Release to return 0. A test must
// therefore leave no extra reference on the loader.
class ResLoaderTest : public testing::Test {
 protected:
  void TearDown() override { EXPECT_EQ(0, loader->Release()); }
  ResLoader* loader = new ResLoader;
};

// The block has kDataSize bytes of the expected sequence. AddRef returning 2 shows that Load
// handed the caller a block holding one reference.
TEST_F(ResLoaderTest, LoadCopiesTheResourceExactly) {
  MemBlock* block = loader->Load(MAKEINTRESOURCEA(kDataId), kDataType);
  ASSERT_NE(nullptr, block);
  EXPECT_EQ(static_cast<LONG>(kDataSize), block->GetSize());
  EXPECT_EQ(testing_support::Sequence(kDataSize, kDataFirstByte), Contents(block));
  EXPECT_EQ(2, block->AddRef());  // the caller held the only reference
  EXPECT_EQ(1, block->Release());
  EXPECT_EQ(0, block->Release());
}

// Two loads give distinct blocks with distinct storage. Filling the first with 0xFF leaves the
// second unchanged, and a third load after the first is released still reads the original
// sequence. So Load copies the resource, and writes never reach it.
TEST_F(ResLoaderTest, TwoLoadsAreIndependentCopies) {
  MemBlock* first = loader->Load(MAKEINTRESOURCEA(kDataId), kDataType);
  MemBlock* second = loader->Load(MAKEINTRESOURCEA(kDataId), kDataType);
  ASSERT_NE(nullptr, first);
  ASSERT_NE(nullptr, second);
  EXPECT_NE(first, second);
  EXPECT_NE(first->GetData(), second->GetData());
  std::memset(first->GetData(), 0xFF, first->GetSize());
  EXPECT_EQ(testing_support::Sequence(kDataSize, kDataFirstByte), Contents(second));
  first->Release();
  MemBlock* third = loader->Load(MAKEINTRESOURCEA(kDataId), kDataType);
  ASSERT_NE(nullptr, third);
  EXPECT_EQ(testing_support::Sequence(kDataSize, kDataFirstByte),
            Contents(third));  // resource intact
  second->Release();
  third->Release();
}

// Looks the resource up by string name, with its type in lower case while kDataType is upper case.
// The greeting is compared over GetSize bytes, so no terminator is needed.
TEST_F(ResLoaderTest, NamedResourceAndLowerCaseType) {
  MemBlock* block = loader->Load(kGreetingName, "testdata");
  ASSERT_NE(nullptr, block);
  EXPECT_EQ(std::string(kGreetingText),
            std::string(static_cast<const char*>(block->GetData()), block->GetSize()));
  block->Release();
}

struct MissingCase {
  const char* what;
  LPCSTR name;
  LPCSTR type;
};

// An unknown id, the right id under a string or numeric type it does not have, and a resource of
// zero bytes each make Load return nullptr.
TEST_F(ResLoaderTest, MissingOrEmptyResourcesGiveNoBlock) {
  const MissingCase cases[] = {
      {"unknown id", MAKEINTRESOURCEA(kMissingId), kDataType},
      {"right id, other type", MAKEINTRESOURCEA(kDataId), "OTHERTYPE"},
      {"right id, numeric type", MAKEINTRESOURCEA(kDataId), MAKEINTRESOURCEA(10)},
      {"empty resource", MAKEINTRESOURCEA(kEmptyId), kDataType},
  };
  for (const MissingCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(nullptr, loader->Load(c.name, c.type));
  }
}

// Loader a goes to a count of 0 right after its Load, yet its block stays usable and matches the
// block loaded through b.
TEST(ResLoaderObjects, LoadDoesNotDependOnWhichLoader) {
  ResLoader* a = new ResLoader;
  ResLoader* b = new ResLoader;
  EXPECT_EQ(2, a->AddRef());
  EXPECT_EQ(1, a->Release());
  MemBlock* fromA = a->Load(MAKEINTRESOURCEA(kDataId), kDataType);
  EXPECT_EQ(0, a->Release());
  MemBlock* fromB = b->Load(MAKEINTRESOURCEA(kDataId), kDataType);
  ASSERT_NE(nullptr, fromA);
  ASSERT_NE(nullptr, fromB);
  EXPECT_EQ(Contents(fromA), Contents(fromB));
  fromA->Release();
  fromB->Release();
  EXPECT_EQ(0, b->Release());
}

}  // namespace
