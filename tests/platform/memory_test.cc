// Movable global memory: sizes, zero-filling, locking, resizing, freeing.
#include <sys/mman.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "tests/support/layer_test.h"

namespace platform_test {
namespace {

class GlobalMemoryTest : public LayerTest {};

// True when all n bytes equal value, and true for n == 0.
bool AllBytesAre(const void* p, size_t n, unsigned char value) {
  const auto* b = static_cast<const unsigned char*>(p);
  for (size_t i = 0; i < n; ++i) {
    if (b[i] != value) return false;
  }
  return true;
}

TEST_F(GlobalMemoryTest, RefusesBadFlagsAndSizes) {
  struct Case {
    const char* label;
    UINT flags;
    SIZE_T bytes;
  };
  // GHND is GMEM_MOVEABLE | GMEM_ZEROINIT. A size of 0, or any size from 0x80000000 up, is
  // refused; the 32-bit -5 is 0xFFFFFFFB. GMEM_FIXED, and GMEM_ZEROINIT without GMEM_MOVEABLE, are
  // refused too.
  const Case cases[] = {
      {"zero bytes", GHND, 0},
      {"2 GiB", GHND, 0x80000000u},
      {"negative 32-bit size", GHND, static_cast<SIZE_T>(static_cast<uint32_t>(-5))},
      {"all ones", GHND, static_cast<SIZE_T>(-1)},
      {"fixed memory", GMEM_FIXED, 16},
      {"zeroinit without moveable", GMEM_ZEROINIT, 16},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(GlobalAlloc(c.flags, c.bytes), nullptr);
  }
}

TEST_F(GlobalMemoryTest, ZeroInitZeroesAndPlainAllocationDoesNot) {
  HGLOBAL zeroed = GlobalAlloc(GHND, 100);
  HGLOBAL plain = GlobalAlloc(GMEM_MOVEABLE, 100);
  ASSERT_NE(zeroed, nullptr);
  ASSERT_NE(plain, nullptr);
  EXPECT_TRUE(AllBytesAre(GlobalLock(zeroed), 100, 0));
  // Code that forgets GMEM_ZEROINIT must not find zeroes by luck.
  EXPECT_FALSE(AllBytesAre(GlobalLock(plain), 100, 0));
  GlobalUnlock(zeroed);
  GlobalUnlock(plain);
  EXPECT_EQ(GlobalFree(zeroed), nullptr);
  EXPECT_EQ(GlobalFree(plain), nullptr);
}

TEST_F(GlobalMemoryTest, LockCountsNest) {
  HGLOBAL g = GlobalAlloc(GHND, 8);
  // Each lock raises a count and returns the same address; GlobalUnlock returns TRUE while the
  // count is still above zero after the drop.
  void* first = GlobalLock(g);
  EXPECT_NE(first, nullptr);
  EXPECT_EQ(GlobalLock(g), first);
  EXPECT_EQ(GlobalUnlock(g), TRUE) << "still locked once";
  EXPECT_EQ(GlobalUnlock(g), FALSE) << "now unlocked";
  EXPECT_EQ(GlobalUnlock(g), FALSE) << "not locked at all";
  EXPECT_EQ(GlobalFree(g), nullptr);
}

TEST_F(GlobalMemoryTest, ReAllocKeepsContentsAndAlwaysMoves) {
  struct Case {
    SIZE_T from, to;
    UINT flags;
  };
  // The resize flags decide whether the grown part is zeroed: GHND and GMEM_ZEROINIT zero it,
  // GMEM_MOVEABLE does not; {32, 32, 0} shows the block moves even at the same size, and
  // GMEM_ZEROINIT alone is accepted here though GlobalAlloc refuses it.
  const Case cases[] = {
      {16, 64, GHND}, {16, 64, GMEM_MOVEABLE},  {64, 16, GHND},
      {32, 32, 0},    {1, 4096, GMEM_ZEROINIT},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.from << " -> " << c.to << " flags " << c.flags);
    HGLOBAL g = GlobalAlloc(GMEM_MOVEABLE, c.from);
    auto* p = static_cast<unsigned char*>(GlobalLock(g));
    // Values 1 to c.from, never 0, so the kept bytes can be told apart from zero fill.
    for (SIZE_T i = 0; i < c.from; ++i) p[i] = static_cast<unsigned char>(i + 1);
    const uintptr_t oldAddress = reinterpret_cast<uintptr_t>(p);
    GlobalUnlock(g);

    ASSERT_EQ(GlobalReAlloc(g, c.to, c.flags), g);
    auto* q = static_cast<unsigned char*>(GlobalLock(g));
    EXPECT_NE(reinterpret_cast<uintptr_t>(q), oldAddress);
    const SIZE_T kept = c.from < c.to ? c.from : c.to;
    for (SIZE_T i = 0; i < kept; ++i) ASSERT_EQ(q[i], static_cast<unsigned char>(i + 1)) << i;
    if (c.to > c.from) {
      EXPECT_EQ(AllBytesAre(q + kept, c.to - kept, 0), (c.flags & GMEM_ZEROINIT) != 0);
    }
    GlobalUnlock(g);
    EXPECT_EQ(GlobalFree(g), nullptr);
  }
}

TEST_F(GlobalMemoryTest, ReAllocRefusalLeavesTheObjectAlone) {
  HGLOBAL g = GlobalAlloc(GHND, 8);
  auto* p = static_cast<char*>(GlobalLock(g));
  std::memcpy(p, "abcdefg", 8);
  // A locked block cannot move, and every resize moves, so the first call fails; after unlocking,
  // sizes 0, 0x80000000 and all ones are still refused.
  EXPECT_EQ(GlobalReAlloc(g, 64, GHND), nullptr) << "a locked block does not move";
  GlobalUnlock(g);
  for (SIZE_T bytes : {SIZE_T{0}, SIZE_T{0x80000000u}, static_cast<SIZE_T>(-1)}) {
    EXPECT_EQ(GlobalReAlloc(g, bytes, GHND), nullptr) << bytes;
  }
  // After the refusals the block keeps its address and the 8 bytes copied in, terminator included,
  // so the string compare works.
  EXPECT_EQ(GlobalLock(g), p);
  EXPECT_STREQ(p, "abcdefg");
  GlobalUnlock(g);
  EXPECT_EQ(GlobalFree(g), nullptr);
}

// A payload's size: several MiB and not a whole number of pages. Blocks this
// large are stored apart from the small ones.
constexpr SIZE_T kPayloadBytes = (SIZE_T{5} << 20) + 1234;

// Whether any byte of [address, address + bytes) is still mapped.
bool StillMapped(uintptr_t address, SIZE_T bytes) {
  // Rounds down to a 4096-byte page and covers every page the range touches: address 0x1010 with
  // 8192 bytes starts at 0x1000 and spans (0x10 + 8192 + 4095) / 4096 = 3 pages.
  const uintptr_t page = address & ~uintptr_t{4095};
  std::vector<unsigned char> resident((address + bytes - page + 4095) / 4096);
  for (size_t i = 0; i < resident.size(); ++i) {
    // mincore fails with ENOMEM for a range that is not mapped at all.
    if (mincore(reinterpret_cast<void*>(page + i * 4096), 4096, &resident[i]) == 0) return true;
  }
  return false;
}

TEST_F(GlobalMemoryTest, PayloadSizedBlocksAreWholeZeroedOrNotAndGivenBack) {
  HGLOBAL zeroed = GlobalAlloc(GHND, kPayloadBytes);
  HGLOBAL plain = GlobalAlloc(GMEM_MOVEABLE, kPayloadBytes);
  ASSERT_NE(zeroed, nullptr);
  ASSERT_NE(plain, nullptr);
  auto* z = static_cast<unsigned char*>(GlobalLock(zeroed));
  auto* p = static_cast<unsigned char*>(GlobalLock(plain));
  // Both blocks are checked to their very last byte, 5 MiB + 1234 = 5244114 bytes: the zeroed one
  // holds 0 and the plain one 0xCD.
  EXPECT_TRUE(AllBytesAre(z, kPayloadBytes, 0));
  EXPECT_TRUE(AllBytesAre(p, kPayloadBytes, 0xCD)) << "plain storage is filled, to its end";
  std::memset(z, 0x5A, kPayloadBytes);  // every byte is the block's own
  EXPECT_TRUE(AllBytesAre(z, kPayloadBytes, 0x5A));
  const auto zAddress = reinterpret_cast<uintptr_t>(z);
  const auto pAddress = reinterpret_cast<uintptr_t>(p);
  // Both blocks are freed while still locked, and the frees succeed.
  EXPECT_EQ(GlobalFree(zeroed), nullptr);
  EXPECT_EQ(GlobalFree(plain), nullptr);
  EXPECT_FALSE(StillMapped(zAddress, kPayloadBytes)) << "the storage went back to the system";
  EXPECT_FALSE(StillMapped(pAddress, kPayloadBytes)) << "the storage went back to the system";
}

TEST_F(GlobalMemoryTest, ReAllocMovesBetweenPayloadSizedAndSmallBlocks) {
  struct Case {
    SIZE_T from, to;
    UINT flags;
  };
  // The driver shrinks a payload's block to a 16-byte stamp.
  const Case cases[] = {
      {kPayloadBytes, 16, GHND},
      {16, kPayloadBytes, GHND},
      {16, kPayloadBytes, GMEM_MOVEABLE},
      {kPayloadBytes, kPayloadBytes + 4096, GHND},
  };
  // The first case shrinks a payload block to a small one, the next two grow a small one to
  // payload size, and the last grows a payload block by a page.
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.from << " -> " << c.to << " flags " << c.flags);
    HGLOBAL g = GlobalAlloc(GMEM_MOVEABLE, c.from);
    auto* p = static_cast<unsigned char*>(GlobalLock(g));
    // i % 251 + 1 runs from 1 to 251 and is never 0; since 4096 is not a multiple of 251, data
    // shifted by whole pages would fail the compare.
    for (SIZE_T i = 0; i < c.from; ++i) p[i] = static_cast<unsigned char>(i % 251 + 1);
    const uintptr_t oldAddress = reinterpret_cast<uintptr_t>(p);
    GlobalUnlock(g);

    ASSERT_EQ(GlobalReAlloc(g, c.to, c.flags), g);
    auto* q = static_cast<unsigned char*>(GlobalLock(g));
    const SIZE_T kept = c.from < c.to ? c.from : c.to;
    for (SIZE_T i = 0; i < kept; ++i) {
      ASSERT_EQ(q[i], static_cast<unsigned char>(i % 251 + 1)) << i;
    }
    if (c.to > c.from) {
      // Without GMEM_ZEROINIT the grown part holds 0xCD, as fresh plain storage does.
      const unsigned char fill = (c.flags & GMEM_ZEROINIT) != 0 ? 0 : 0xCD;
      EXPECT_TRUE(AllBytesAre(q + kept, c.to - kept, fill));
    }
    // Only payload-sized storage is checked for unmapping; small blocks are stored apart from it.
    if (c.from >= kPayloadBytes) {
      EXPECT_FALSE(StillMapped(oldAddress, c.from)) << "the old storage went back";
    }
    GlobalUnlock(g);
    EXPECT_EQ(GlobalFree(g), nullptr);
  }
}

TEST_F(GlobalMemoryTest, FreedAndForeignHandlesAreRefused) {
  const int before = seam::LiveHandles();
  // The handle counts as live until it is freed, even while locked.
  HGLOBAL g = GlobalAlloc(GHND, 8);
  EXPECT_EQ(seam::LiveHandles(), before + 1);
  GlobalLock(g);  // Windows frees a locked block all the same
  EXPECT_EQ(GlobalFree(g), nullptr);
  EXPECT_EQ(seam::LiveHandles(), before);
  // GlobalFree returns the handle it could not free, so a double free and a foreign pointer come
  // back unchanged, while null gives null.
  EXPECT_EQ(GlobalFree(g), g) << "double free";
  EXPECT_EQ(GlobalLock(g), nullptr);
  EXPECT_EQ(GlobalUnlock(g), FALSE);
  EXPECT_EQ(GlobalReAlloc(g, 16, GHND), nullptr);
  int local = 0;
  EXPECT_EQ(GlobalLock(&local), nullptr);
  EXPECT_EQ(GlobalFree(&local), static_cast<HGLOBAL>(&local));
  EXPECT_EQ(GlobalFree(nullptr), nullptr);
}

}  // namespace
}  // namespace platform_test
