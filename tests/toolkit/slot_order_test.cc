// Each class's table of virtual operations in its fixed order. Under the
// Itanium C++ ABI, which GCC and Clang use on Linux and on Windows
// (mingw-w64), a pointer to a virtual member function holds 1 plus the
// byte offset of its slot.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "toolkit/disk_file.h"
#include "toolkit/mem_block.h"
#include "toolkit/res_loader.h"

namespace {

template <typename Member>
int SlotOf(Member member) {
  std::uintptr_t raw = 0;
  std::memcpy(&raw, &member, sizeof raw);
  EXPECT_EQ(1u, raw % sizeof(void*)) << "not a virtual operation";
  return static_cast<int>(raw / sizeof(void*));
}

TEST(SlotOrder, MemBlock) {
  const int slots[] = {SlotOf(&MemBlock::AddRef), SlotOf(&MemBlock::Release),
                       SlotOf(&MemBlock::Alloc),  SlotOf(&MemBlock::ReAlloc),
                       SlotOf(&MemBlock::Free),   SlotOf(&MemBlock::GetSize),
                       SlotOf(&MemBlock::GetData)};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(i, slots[i]) << "operation " << i + 1;
}

TEST(SlotOrder, ResLoader) {
  const int slots[] = {SlotOf(&ResLoader::AddRef), SlotOf(&ResLoader::Release),
                       SlotOf(&ResLoader::Load)};
  for (int i = 0; i < 3; ++i) EXPECT_EQ(i, slots[i]) << "operation " << i + 1;
}

TEST(SlotOrder, DiskFile) {
  const int slots[] = {
      SlotOf(&DiskFile::AddRef),  SlotOf(&DiskFile::Release), SlotOf(&DiskFile::Open),
      SlotOf(&DiskFile::GetName), SlotOf(&DiskFile::GetSize), SlotOf(&DiskFile::SetPos),
      SlotOf(&DiskFile::GetPos),  SlotOf(&DiskFile::SetTime), SlotOf(&DiskFile::GetTime),
      SlotOf(&DiskFile::Read),    SlotOf(&DiskFile::Write),   SlotOf(&DiskFile::CopyTo),
      SlotOf(&DiskFile::Delete)};
  for (int i = 0; i < 13; ++i) EXPECT_EQ(i, slots[i]) << "operation " << i + 1;
}

}  // namespace
