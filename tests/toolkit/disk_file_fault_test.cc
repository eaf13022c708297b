// DiskFile when a platform call fails or falls short: every failing step
// gives the operation's failure result, leaves the object's state as the
// step allows and closes whatever it opened.
#include <filesystem>
#include <functional>

#include "tests/seam/seam.h"
#include "tests/toolkit/disk_file_fixture.h"

namespace {

namespace fs = std::filesystem;
using seam::Calls;
using seam::Fail;
using seam::Hits;
using seam::Repeat;
using testing_support::Bytes;
using testing_support::Sequence;

// SYSTEMTIME fields in order: year, month, day of week, day, hour, minute, second, milliseconds.
constexpr SYSTEMTIME kStamp = {2005, 12, 2, 13, 10, 29, 45, 0};

class DiskFileFaultTest : public DiskFileTest {
 protected:
  // The reset after BindTo clears the binding's own calls and hits, so each test counts only what
  // its operation does.
  void SetUp() override {
    DiskFileTest::SetUp();
    BindTo("ten.bin", Sequence(10));
    seam::Reset();
  }
  void TearDown() override {
    seam::Reset();
    DiskFileTest::TearDown();
  }
};

// A writing open makes no existence probe, so only CreateFileA can fail for it; a reading open has
// the probe, the open and GetFileSize.
TEST_F(DiskFileFaultTest, OpenFailures) {
  const struct {
    const char* fault;
    bool forWriting;
  } cases[] = {
      {"CreateFileA", true},
      {"FindFirstFileA", false},
      {"CreateFileA", false},
      {"GetFileSize", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.fault) + (c.forWriting ? " (writing)" : " (reading)"));
    seam::Reset();
    // Rebinding at offset 3 before each fault shows that a failed Open drops the earlier binding:
    // name "" and offset 0 afterwards.
    ASSERT_TRUE(file->Open(dir.PathOf("ten.bin").c_str(), false));
    ASSERT_TRUE(file->SetPos(3));
    Fail(c.fault);
    EXPECT_FALSE(file->Open(dir.PathOf("ten.bin").c_str(), c.forWriting));
    EXPECT_EQ(1, Hits(c.fault));
    EXPECT_STREQ("", file->GetName());
    EXPECT_EQ(0, file->GetPos());
    // The contents stay intact even for the writing open, since its failing CreateFileA is the
    // step that would have emptied the file.
    EXPECT_EQ(Sequence(10), dir.ReadFile("ten.bin"));
  }
}

TEST_F(DiskFileFaultTest, PathsTooLongNeverReachTheDisk) {
  const std::string tooLong = PathOfLength(260);
  EXPECT_FALSE(file->Open(tooLong.c_str(), true));
  EXPECT_FALSE(file->Open(tooLong.c_str(), false));
  ASSERT_TRUE(file->Open(dir.PathOf("ten.bin").c_str(), false));
  // Clears the counts of the binding just made, so the loop below counts only the refused CopyTo,
  // SetTime and Read.
  seam::Reset();
  EXPECT_FALSE(file->CopyTo(tooLong.c_str()));
  // Fifteen bytes are one short of a SYSTEMTIME, so SetTime refuses before any call.
  MemBlock* shortStamp = StampOf(kStamp, 15);
  EXPECT_FALSE(file->SetTime(shortStamp));
  shortStamp->Release();
  EXPECT_EQ(nullptr, file->Read(-1));
  for (const char* call : {"FindFirstFileA", "CreateFileA", "CopyFileA"}) {
    EXPECT_EQ(0, Calls(call)) << call;
  }
}

TEST_F(DiskFileFaultTest, GetSizeFailures) {
  const struct {
    const char* fault;
    LONG expected;
  } cases[] = {{"FindFirstFileA", 0}, {"CreateFileA", 0}, {"GetFileSize", -1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fault);
    seam::Reset();
    Fail(c.fault);
    EXPECT_EQ(c.expected, file->GetSize());
    EXPECT_EQ(1, Hits(c.fault));
  }
}

TEST_F(DiskFileFaultTest, SetTimeFailuresLeaveTheTimeAlone) {
  const fs::file_time_type before = fs::last_write_time(dir.HostPath("ten.bin"));
  for (const char* fault : {"FindFirstFileA", "CreateFileA", "SystemTimeToFileTime",
                            "LocalFileTimeToFileTime", "SetFileTime"}) {
    SCOPED_TRACE(fault);
    seam::Reset();
    MemBlock* stamp = StampOf(kStamp);
    Fail(fault);
    EXPECT_FALSE(file->SetTime(stamp));
    EXPECT_EQ(1, Hits(fault));
    EXPECT_EQ(before, fs::last_write_time(dir.HostPath("ten.bin")));
    stamp->Release();
  }
}

// The "new" fault makes the block's own allocation fail; whichever step fails, no global handle
// may remain, so anything allocated before the failure is freed again.
TEST_F(DiskFileFaultTest, GetTimeFailuresLeaveNoBlock) {
  for (const char* fault :
       {"FindFirstFileA", "CreateFileA", "GetFileTime", "FileTimeToLocalFileTime", "new",
        "GlobalAlloc", "FileTimeToSystemTime"}) {
    SCOPED_TRACE(fault);
    seam::Reset();
    const int globals = seam::LiveHandles();
    Fail(fault);
    EXPECT_EQ(nullptr, file->GetTime());
    EXPECT_EQ(1, Hits(fault));
    EXPECT_EQ(globals, seam::LiveHandles());
  }
}

TEST_F(DiskFileFaultTest, ReadFailuresKeepTheOffset) {
  for (const char* fault :
       {"FindFirstFileA", "CreateFileA", "SetFilePointer", "new", "GlobalAlloc", "ReadFile"}) {
    SCOPED_TRACE(fault);
    seam::Reset();
    ASSERT_TRUE(file->SetPos(2));
    // Counted after SetPos and before the fault, so a block left behind by the failing Read shows
    // as a difference.
    const int globals = seam::LiveHandles();
    Fail(fault);
    EXPECT_EQ(nullptr, file->Read(6));
    EXPECT_EQ(1, Hits(fault));
    EXPECT_EQ(2, file->GetPos());
    EXPECT_EQ(globals, seam::LiveHandles());
  }
}

TEST_F(DiskFileFaultTest, ShortReadFailsButKeepsTheBytesRead) {
  ASSERT_TRUE(file->SetPos(2));
  Fail("ReadFile.short");
  EXPECT_EQ(nullptr, file->Read(6));
  EXPECT_EQ(1, Hits("ReadFile.short"));
  // The fault lets 3 of the 6 requested bytes arrive; the offset moves from 2 to 5 even though
  // Read returns null.
  EXPECT_EQ(5, file->GetPos());  // half of the 6 bytes arrived
}

TEST_F(DiskFileFaultTest, WriteFailures) {
  for (const char* fault : {"FindFirstFileA", "CreateFileA", "SetFilePointer", "WriteFile"}) {
    SCOPED_TRACE(fault);
    seam::Reset();
    ASSERT_TRUE(file->SetPos(4));
    MemBlock* block = BlockOf(Sequence(4, 200));
    Fail(fault);
    EXPECT_FALSE(file->Write(block));
    EXPECT_EQ(1, Hits(fault));
    EXPECT_EQ(4, file->GetPos());
    // Each failing step comes before any byte is written, so the file keeps its 10 bytes and the
    // offset stays at 4.
    EXPECT_EQ(Sequence(10), dir.ReadFile("ten.bin"));
    block->Release();
  }
}

TEST_F(DiskFileFaultTest, ShortWriteFailsButKeepsTheBytesWritten) {
  // Offset 20 lies past the 10-byte end, so the write starts at 10; the fault lets 4 of the 8
  // bytes through, giving offset 14 and a 14-byte file whose tail is the block's first four bytes.
  ASSERT_TRUE(file->SetPos(20));  // moved back to the end first
  MemBlock* block = BlockOf(Sequence(8, 200));
  Fail("WriteFile.short");
  EXPECT_FALSE(file->Write(block));
  EXPECT_EQ(1, Hits("WriteFile.short"));
  EXPECT_EQ(14, file->GetPos());
  Bytes expected = Sequence(10);
  for (BYTE b : Sequence(4, 200)) expected.push_back(b);
  EXPECT_EQ(expected, dir.ReadFile("ten.bin"));
  block->Release();
}

// One probe, one open, one write and one close: Write does its work with a single handle.
TEST_F(DiskFileFaultTest, WriteTakesOneProbeOneOpenOneWrite) {
  MemBlock* block = BlockOf(Sequence(3));
  EXPECT_TRUE(file->Write(block));
  block->Release();
  EXPECT_EQ(1, Calls("FindFirstFileA"));
  EXPECT_EQ(1, Calls("CreateFileA"));
  EXPECT_EQ(1, Calls("WriteFile"));
  EXPECT_EQ(1, Calls("CloseHandle"));
}

TEST_F(DiskFileFaultTest, CopyToFailures) {
  Fail("FindFirstFileA");
  EXPECT_FALSE(file->CopyTo(dir.PathOf("copy.bin").c_str()));
  EXPECT_EQ(1, Hits("FindFirstFileA"));
  Fail("CopyFileA");
  EXPECT_FALSE(file->CopyTo(dir.PathOf("copy.bin").c_str()));
  EXPECT_EQ(1, Hits("CopyFileA"));
  EXPECT_FALSE(dir.Exists("copy.bin"));

  // A directory: its creation can fail; resetting its attributes does not count.
  ASSERT_TRUE(file->Open(dir.PathOf("ten.bin").c_str(), true));
  fs::remove(dir.HostPath("ten.bin"));
  fs::create_directory(dir.HostPath("ten.bin"));
  Fail("CreateDirectoryA");
  EXPECT_FALSE(file->CopyTo(dir.PathOf("made").c_str()));
  EXPECT_EQ(1, Hits("CreateDirectoryA"));
  // A failure to reset the new directory's attributes is ignored: CopyTo still succeeds, and the
  // earlier failed creation left "made" free for this one.
  Fail("SetFileAttributesA");
  EXPECT_TRUE(file->CopyTo(dir.PathOf("made").c_str()));
  EXPECT_EQ(1, Hits("SetFileAttributesA"));
  EXPECT_TRUE(fs::is_directory(dir.HostPath("made")));
}

TEST_F(DiskFileFaultTest, DeleteRetriesFiftyTimesTenMilliseconds) {
  // Failing from the first call on, every attempt fails: 50 DeleteFileA calls, each followed by
  // one Sleep, and a single probe before them.
  Fail("DeleteFileA", 1, Repeat::FromThenOn);
  EXPECT_FALSE(file->Delete());
  EXPECT_EQ(50, Hits("DeleteFileA"));
  EXPECT_EQ(50, Calls("Sleep"));
  EXPECT_EQ(1, Calls("FindFirstFileA"));  // the probe is not repeated
  EXPECT_TRUE(dir.Exists("ten.bin"));

  seam::Reset();
  // Only the first attempt fails, so after one wait the second deletes the file and Delete
  // succeeds.
  Fail("DeleteFileA", 1, Repeat::Once);
  EXPECT_TRUE(file->Delete());
  EXPECT_EQ(1, Hits("DeleteFileA"));
  EXPECT_EQ(1, Calls("Sleep"));
  EXPECT_FALSE(dir.Exists("ten.bin"));

  seam::Reset();
  // The probe finds nothing, so Delete returns false before any attempt or wait.
  EXPECT_FALSE(file->Delete());  // nothing there: no attempt, no wait
  EXPECT_EQ(0, Calls("DeleteFileA"));
  EXPECT_EQ(0, Calls("Sleep"));
}

}  // namespace
