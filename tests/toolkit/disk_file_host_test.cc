// DiskFile over our layer, as the Linux program runs it: while the host
// holds changes back no operation changes the disk, and a write that fails
// leaves the reason of its own failing call for the caller to report.
#include <errno.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/host_error.h"
#include "platform/setup.h"
#include "tests/seam/seam.h"
#include "tests/support/layer_setup.h"
#include "tests/toolkit/disk_file_fixture.h"

namespace {

using testing_support::HoldingBack;
using testing_support::TreeOf;

namespace fs = std::filesystem;
using testing_support::Sequence;

constexpr SYSTEMTIME kStamp = {2005, 12, 2, 13, 10, 29, 45, 0};

void WINAPI NoSleep(DWORD) {}

class DiskFileHostTest : public DiskFileTest {
 protected:
  void SetUp() override {
    DiskFileTest::SetUp();
    seam::Reset();
    seam::Replace("Sleep", &NoSleep);  // Delete's attempts need no pause here
    BindTo("ten.bin", Sequence(10));
  }
  void TearDown() override {
    seam::Reset();
    DiskFileTest::TearDown();
  }
};

TEST_F(DiskFileHostTest, NothingChangesWhileTheHostHoldsChangesBack) {
  const std::string ten = dir.PathOf("ten.bin");
  MemBlock* data = BlockOf(Sequence(4, 100));
  MemBlock* stamp = StampOf(kStamp);
  struct Case {
    const char* label;
    std::function<bool()> operation;
  };
  const Case cases[] = {
      {"Open for writing, a new file",
       [&] { return file->Open(dir.PathOf("new.bin").c_str(), true); }},
      {"Open for writing, the file", [&] { return file->Open(ten.c_str(), true); }},
      {"Write", [&] { return file->Write(data); }},
      {"SetTime", [&] { return file->SetTime(stamp); }},
      {"CopyTo", [&] { return file->CopyTo(dir.PathOf("copy.bin").c_str()); }},
      {"Delete", [&] { return file->Delete(); }},
  };
  HoldingBack host;
  testing_support::ScopedSetupChange holding(
      [&](platform::Setup* setup) { setup->writes = &host; });
  const std::vector<std::string> tree = TreeOf(dir.HostPath().string());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ASSERT_TRUE(file->Open(ten.c_str(), false));
    const int asked = host.asked;
    platform::ClearHostError();
    EXPECT_FALSE(c.operation());
    EXPECT_GT(host.asked, asked) << "the host was asked";
    EXPECT_EQ(platform::LastHostError().error, EBUSY);
    EXPECT_EQ(TreeOf(dir.HostPath().string()), tree);
  }
  data->Release();
  stamp->Release();
}

// The file goes between the opening and the write, after another file
// could not be made: the write's reason is its own search's.
TEST_F(DiskFileHostTest, AFailedWriteLeavesItsOwnReason) {
  ASSERT_TRUE(file->Open(dir.PathOf("ten.bin").c_str(), true));
  DiskFile* other = new DiskFile;
  EXPECT_FALSE(other->Open(dir.PathOf("missing\\x.bin").c_str(), true));
  EXPECT_EQ(platform::LastHostError().path, dir.PathOf("missing\\x.bin"));
  other->Release();
  fs::remove(dir.HostPath("ten.bin"));
  MemBlock* data = BlockOf(Sequence(4));
  EXPECT_FALSE(file->Write(data));
  data->Release();
  const platform::HostError reason = platform::LastHostError();
  EXPECT_EQ(reason.error, ENOENT);
  EXPECT_EQ(reason.path, dir.PathOf("ten.bin"));
  EXPECT_EQ(reason.host, dir.HostPath("ten.bin").string());
}

}  // namespace
