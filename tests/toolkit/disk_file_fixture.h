// A DiskFile in a scratch directory, with checks that no handle outlives
// an operation.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/support/handle_count.h"
#include "tests/support/scratch_dir.h"
#include "toolkit/disk_file.h"
#include "toolkit/mem_block.h"

class DiskFileTest : public testing::Test {
 protected:
  void SetUp() override { handlesBefore = testing_support::OpenHandles(); }
  void TearDown() override {
    EXPECT_EQ(0, file->Release());
    EXPECT_EQ(handlesBefore, testing_support::OpenHandles()) << "a handle outlived its operation";
  }

  // A new block holding bytes; the caller releases it.
  static MemBlock* BlockOf(const testing_support::Bytes& bytes) {
    MemBlock* block = new MemBlock;
    EXPECT_TRUE(block->Alloc(static_cast<LONG>(bytes.size())));
    if (!bytes.empty()) std::memcpy(block->GetData(), bytes.data(), bytes.size());
    return block;
  }
  static testing_support::Bytes BytesOf(MemBlock* block) {
    const BYTE* data = static_cast<const BYTE*>(block->GetData());
    return testing_support::Bytes(data, data + block->GetSize());
  }
  static MemBlock* StampOf(const SYSTEMTIME& time, LONG size = sizeof(SYSTEMTIME)) {
    MemBlock* block = new MemBlock;
    EXPECT_TRUE(block->Alloc(size));
    std::memcpy(block->GetData(), &time, size < LONG{sizeof time} ? size : sizeof time);
    return block;
  }
  // Binds file to an existing file name holding bytes.
  void BindTo(const std::string& name, const testing_support::Bytes& bytes) {
    dir.WriteFile(name, bytes);
    ASSERT_TRUE(file->Open(dir.PathOf(name).c_str(), false));
  }
  // A path of exactly length bytes inside the scratch directory.
  std::string PathOfLength(size_t length) const {
    std::string path = dir.PathOf("");
    path += "\\";
    path += std::string(length - path.size(), 'p');
    return path;
  }

  // The name inside the scratch directory of a path made by PathOfLength.
  std::string NameOf(const std::string& path) const {
    return path.substr(dir.PathOf("").size() + 1);
  }

  testing_support::ScratchDir dir;
  DiskFile* file = new DiskFile;
  int handlesBefore = 0;
};
