// File handles on our layer: what conformance_test.cc does not show on
// both platforms (sharing, dispositions and the read-only attribute are
// there): sharing released by closing, I/O, positions, times, stale
// handles and the layer's own write-through.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "platform/host_error.h"
#include "platform/setup.h"
#include "tests/support/layer_setup.h"
#include "tests/support/layer_test.h"

namespace platform_test {
namespace {

using testing_support::HoldingBack;
using testing_support::TreeOf;

// Fixture whose helpers open names inside the scratch directory through the layer's CreateFileA,
// and report a failed transfer as a test failure without stopping the test.
class FilesTest : public LayerTest {
 protected:
  // Turns a name relative to dir_ into the layer's path with PathOf and passes no security
  // attributes or template; a failed open comes back as INVALID_HANDLE_VALUE, which is not checked
  // here.
  HANDLE Open(const std::string& name, DWORD access, DWORD share, DWORD disposition,
              DWORD flags = 0) {
    return CreateFileA(dir_.PathOf(name).c_str(), access, share, nullptr, disposition, flags,
                       nullptr);
  }
  // Reads up to n bytes at the handle's position, then shrinks the buffer to the count read, so a
  // short read or a read at end of file returns fewer characters; a failed call yields an empty
  // string plus a test failure.
  std::string Read(HANDLE h, DWORD n) {
    std::string buffer(n, '\0');
    DWORD got = 0;
    if (!ReadFile(h, &buffer[0], n, &got, nullptr)) ADD_FAILURE() << "ReadFile failed";
    buffer.resize(got);
    return buffer;
  }
  // Returns the count the layer reports as written, which is less than bytes.size() when a short
  // write is armed.
  DWORD Write(HANDLE h, const std::string& bytes) {
    DWORD put = 0;
    if (!WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &put, nullptr)) {
      ADD_FAILURE() << "WriteFile failed";
    }
    return put;
  }

  // PathOf names a file as the layer sees it and HostPath names the host file behind it, so tests
  // set up and check files without going through the layer.
  ScratchDir dir_{'T'};
};

// Short names for the access and share bits, so the case tables stay on one line.
constexpr DWORD R = GENERIC_READ;
constexpr DWORD W = GENERIC_WRITE;
constexpr DWORD SR = FILE_SHARE_READ;
constexpr DWORD SW = FILE_SHARE_WRITE;

TEST_F(FilesTest, ClosingReleasesTheSharingClaim) {
  WriteHostFile(dir_.HostPath("f.dat"), "x");
  // Share mode 0 claims the file exclusively, so the next open fails even though it offers to
  // share both reading and writing.
  HANDLE exclusive = Open("f.dat", R | W, 0, OPEN_EXISTING);
  ASSERT_NE(exclusive, INVALID_HANDLE_VALUE);
  EXPECT_EQ(Open("f.dat", R, SR | SW, OPEN_EXISTING), INVALID_HANDLE_VALUE);
  EXPECT_EQ(CloseHandle(exclusive), TRUE);
  // After the close the same shared open succeeds, so the claim lasts only as long as the handle.
  HANDLE again = Open("f.dat", R, SR | SW, OPEN_EXISTING);
  EXPECT_NE(again, INVALID_HANDLE_VALUE);
  EXPECT_EQ(CloseHandle(again), TRUE);
}

TEST_F(FilesTest, AHostHoldingChangesBackRefusesEveryOpenThatMayWrite) {
  struct Case {
    const char* name;
    DWORD access;
    DWORD disposition;
    bool writes;
  };
  // writes is true when the open may change the disk: any write access, and every disposition that
  // can create or truncate, including OPEN_ALWAYS with read access on a file that already exists.
  const Case cases[] = {
      {"old.dat", R, OPEN_EXISTING, false},    {"old.dat", W, OPEN_EXISTING, true},
      {"old.dat", R | W, OPEN_EXISTING, true}, {"old.dat", W, TRUNCATE_EXISTING, true},
      {"old.dat", R, OPEN_ALWAYS, true},       {"new.dat", R, OPEN_ALWAYS, true},
      {"new.dat", R, CREATE_NEW, true},        {"old.dat", R, CREATE_ALWAYS, true},
  };
  WriteHostFile(dir_.HostPath("old.dat"), "old");
  // HoldingBack counts in asked how often it is consulted, and the setup change makes it the gate
  // the layer asks before writing.
  HoldingBack host;
  testing_support::ScopedSetupChange holding(
      [&](platform::Setup* setup) { setup->writes = &host; });
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " access " + std::to_string(c.access) + " disposition " +
                 std::to_string(c.disposition));
    // The count is taken per case, so an open that may write must ask exactly once and any other
    // open must not ask at all.
    const int asked = host.asked;
    // Every case offers to share reading and writing, so only the gate can refuse the open.
    HANDLE h = Open(c.name, c.access, SR | SW, c.disposition);
    EXPECT_EQ(host.asked, asked + (c.writes ? 1 : 0));
    EXPECT_EQ(h == INVALID_HANDLE_VALUE, c.writes);
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    if (c.writes) {
      EXPECT_EQ(platform::LastHostError().error, EBUSY) << "refused as a sharing violation";
    }
  }
  // The refusals left the existing file's bytes alone and created no new file.
  EXPECT_EQ(ReadHostFile(dir_.HostPath("old.dat")), "old");
  EXPECT_EQ(access(dir_.HostPath("new.dat").c_str(), F_OK), -1) << "nothing made";
}

// Each thread takes its own last failure, the path and where it leads
// with the host's reason; a failure elsewhere does not stand for it.
TEST_F(FilesTest, TheLastHostErrorIsEachThreadsOwn) {
  platform::ClearHostError();
  EXPECT_EQ(platform::LastHostError().error, 0);
  EXPECT_EQ(Open("missing\\a.dat", R, 0, OPEN_EXISTING), INVALID_HANDLE_VALUE);
  // The new thread starts with no noted error even though this thread has just failed, and its own
  // failure on an unmapped drive must not overwrite this thread's note.
  std::thread other([this] {
    EXPECT_EQ(platform::LastHostError().error, 0) << "another thread's failure";
    EXPECT_EQ(CreateFileA("Q:\\b.dat", R, 0, nullptr, OPEN_EXISTING, 0, nullptr),
              INVALID_HANDLE_VALUE);
    const platform::HostError mine = platform::LastHostError();
    EXPECT_EQ(mine.path, "Q:\\b.dat");
    // Q: maps to no host directory, so path keeps the name as given while host stays empty.
    EXPECT_EQ(mine.host, "") << "leads to no drive";
  });
  other.join();
  const platform::HostError error = platform::LastHostError();
  EXPECT_EQ(error.error, ENOENT);
  EXPECT_EQ(error.path, dir_.PathOf("missing\\a.dat"));
  // The noted host path is the host directory for "missing", with the rest of the name joined by
  // '/' in place of the backslash.
  EXPECT_EQ(error.host, dir_.HostPath("missing").string() + "/a.dat");
  platform::ClearHostError();
  EXPECT_EQ(platform::LastHostError().error, 0);
}

TEST_F(FilesTest, ReadWriteAndSeek) {
  HANDLE h = Open("io.dat", R | W, 0, CREATE_ALWAYS);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_EQ(Write(h, "hello world"), 11u);
  DWORD high = 99;
  // high is set to 99 first, so the check shows GetFileSize writes the upper 32 bits (0 here); a
  // null pointer only skips them.
  EXPECT_EQ(GetFileSize(h, &high), 11u);
  EXPECT_EQ(high, 0u);
  EXPECT_EQ(GetFileSize(h, nullptr), 11u);

  EXPECT_EQ(SetFilePointer(h, 6, nullptr, FILE_BEGIN), 6u);
  EXPECT_EQ(Read(h, 5), "world");
  EXPECT_EQ(Read(h, 5), "") << "end of file reads nothing and succeeds";
  // FILE_END counts from the size, 11 - 5 = 6; then FILE_CURRENT with -6 from 6 lands on 0.
  EXPECT_EQ(SetFilePointer(h, -5, nullptr, FILE_END), 6u);
  EXPECT_EQ(SetFilePointer(h, -6, nullptr, FILE_CURRENT), 0u);
  EXPECT_EQ(Read(h, 100), "hello world");
  // Targets before byte 0 fail: -100 from the start, and 11 - 12 = -1 from the end; 7 is none of
  // the three move methods.
  EXPECT_EQ(SetFilePointer(h, -100, nullptr, FILE_BEGIN), INVALID_SET_FILE_POINTER);
  EXPECT_EQ(SetFilePointer(h, -12, nullptr, FILE_END), INVALID_SET_FILE_POINTER);
  EXPECT_EQ(SetFilePointer(h, 0, nullptr, 7), INVALID_SET_FILE_POINTER);
  // The last successful read left the position at 11, and none of the three refused seeks moved
  // it.
  EXPECT_EQ(SetFilePointer(h, 0, nullptr, FILE_CURRENT), 11u) << "failed seeks do not move";

  // A 64-bit move through the upper half, and its refusal without one.
  LONG moveHigh = 1;
  // With moveHigh the distance is 64-bit: high 1 and low 16 make 2^32 + 16, the return is the low
  // half, and moveHigh receives the high half, still 1.
  EXPECT_EQ(SetFilePointer(h, 16, &moveHigh, FILE_BEGIN), 16u);
  EXPECT_EQ(moveHigh, 1);
  // At 2^32 + 16 the position no longer fits in 32 bits, so asking for it without a high part
  // fails.
  EXPECT_EQ(SetFilePointer(h, 0, nullptr, FILE_CURRENT), INVALID_SET_FILE_POINTER);
  moveHigh = -1;
  // High -1 and low -16 combine into the 64-bit distance -16, so the return is the new low half,
  // 0.
  EXPECT_EQ(SetFilePointer(h, -16, &moveHigh, FILE_CURRENT), 0u);
  EXPECT_EQ(moveHigh, 1) << "moved back by 16 bytes to exactly 4 GiB";

  // Seeking far past the end wrote nothing, so after coming back to 5 the file is still 11 bytes
  // and the write replaces the space in place.
  SetFilePointer(h, 5, nullptr, FILE_BEGIN);
  EXPECT_EQ(Write(h, "_"), 1u);
  EXPECT_EQ(CloseHandle(h), TRUE);
  EXPECT_EQ(ReadHostFile(dir_.HostPath("io.dat")), "hello_world");
}

TEST_F(FilesTest, AccessIsCheckedOnEveryTransfer) {
  WriteHostFile(dir_.HostPath("a.dat"), "abc");
  HANDLE reader = Open("a.dat", R, SR | SW, OPEN_EXISTING);
  HANDLE writer = Open("a.dat", W, SR | SW, OPEN_EXISTING);
  char buffer[4];
  // n starts at 77, so the checks show that a refused transfer still sets the count to 0.
  DWORD n = 77;
  EXPECT_EQ(WriteFile(reader, "x", 1, &n, nullptr), FALSE);
  EXPECT_EQ(n, 0u);
  n = 77;
  EXPECT_EQ(ReadFile(writer, buffer, 3, &n, nullptr), FALSE);
  EXPECT_EQ(n, 0u);
  // Even with the right access, a null count pointer makes ReadFile fail.
  EXPECT_EQ(ReadFile(reader, buffer, 3, nullptr, nullptr), FALSE) << "no place for the count";
  EXPECT_EQ(CloseHandle(reader), TRUE);
  EXPECT_EQ(CloseHandle(writer), TRUE);
  EXPECT_EQ(ReadHostFile(dir_.HostPath("a.dat")), "abc");
}

TEST_F(FilesTest, ShortTransfersMoveHalfAndSucceed) {
  HANDLE h = Open("short.dat", R | W, 0, CREATE_ALWAYS);
  // Arms one short write: 10 bytes move 5 and the call still succeeds; Hits shows it fired once,
  // and the arming does not carry over to the next write.
  seam::Fail("WriteFile.short");
  DWORD n = 0;
  EXPECT_EQ(WriteFile(h, "0123456789", 10, &n, nullptr), TRUE);
  EXPECT_EQ(n, 5u);
  EXPECT_EQ(seam::Hits("WriteFile.short"), 1);
  EXPECT_EQ(Write(h, "56789"), 5u) << "the next write is whole again";

  SetFilePointer(h, 0, nullptr, FILE_BEGIN);
  // The read is cut too, rounding down: 7 bytes asked gives 3.
  seam::Fail("ReadFile.short");
  char buffer[10];
  EXPECT_EQ(ReadFile(h, buffer, 7, &n, nullptr), TRUE);
  EXPECT_EQ(n, 3u) << "strictly fewer than asked";
  EXPECT_EQ(std::string(buffer, 3), "012");
  EXPECT_EQ(seam::Hits("ReadFile.short"), 1);
  EXPECT_EQ(CloseHandle(h), TRUE);
  // The two writes, 5 bytes and then 5 more, joined into the whole ten-digit string on the host.
  EXPECT_EQ(ReadHostFile(dir_.HostPath("short.dat")), "0123456789");
}

TEST_F(FilesTest, StaleAndForeignHandlesAreRefused) {
  HANDLE h = Open("c.dat", W, 0, CREATE_ALWAYS);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_EQ(CloseHandle(h), TRUE);
  // A handle is refused once it is closed, as are INVALID_HANDLE_VALUE, null and an address that
  // was never a handle.
  EXPECT_EQ(CloseHandle(h), FALSE);
  EXPECT_EQ(CloseHandle(INVALID_HANDLE_VALUE), FALSE);
  EXPECT_EQ(CloseHandle(nullptr), FALSE);
  int local = 0;
  EXPECT_EQ(CloseHandle(&local), FALSE);
  DWORD n;
  // Every other call on the closed handle fails with its own failure value.
  EXPECT_EQ(WriteFile(h, "x", 1, &n, nullptr), FALSE);
  EXPECT_EQ(GetFileSize(h, nullptr), INVALID_FILE_SIZE);
  EXPECT_EQ(SetFilePointer(h, 0, nullptr, FILE_BEGIN), INVALID_SET_FILE_POINTER);

  // A live memory handle is not accepted as a file handle either.
  HGLOBAL g = GlobalAlloc(GHND, 4);
  EXPECT_EQ(CloseHandle(g), FALSE) << "memory is no file";
  GlobalFree(g);
}

// Splits a 64-bit tick count into the FILETIME halves, e.g. 0x100000002 gives low 2 and high 1;
// Ticks joins the halves back.
FILETIME Ft(uint64_t ticks) {
  return FILETIME{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
}
uint64_t Ticks(const FILETIME& f) { return (uint64_t{f.dwHighDateTime} << 32) | f.dwLowDateTime; }

TEST_F(FilesTest, FileTimesRoundTripAndStayPinned) {
  HANDLE h = Open("t.dat", R | W, 0, CREATE_ALWAYS);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  const uint64_t written = 126256467060000000 + 7891234;  // 2001-02-03 04:05:06.7891234
  const uint64_t accessed = 130000000000000000;
  const FILETIME w = Ft(written), a = Ft(accessed);
  FILETIME creation, access, lastWrite;
  // The creation time from CREATE_ALWAYS is read first, so later checks can show that setting the
  // other two times leaves it alone.
  EXPECT_EQ(GetFileTime(h, &creation, nullptr, nullptr), TRUE);
  const uint64_t created = Ticks(creation);
  // A null pointer leaves that time unchanged, so this call sets only the access and last-write
  // times.
  EXPECT_EQ(SetFileTime(h, nullptr, &a, &w), TRUE);
  EXPECT_EQ(GetFileTime(h, &creation, &access, &lastWrite), TRUE);
  EXPECT_EQ(Ticks(lastWrite), written);
  EXPECT_EQ(Ticks(access), accessed);
  EXPECT_EQ(Ticks(creation), created) << "the creation time is kept apart";
  const uint64_t recreated = 120000000000000000;
  const FILETIME c = Ft(recreated);
  EXPECT_EQ(SetFileTime(h, &c, nullptr, nullptr), TRUE);
  EXPECT_EQ(GetFileTime(h, &creation, &access, &lastWrite), TRUE);
  EXPECT_EQ(Ticks(creation), recreated);
  EXPECT_EQ(Ticks(access), accessed);
  EXPECT_EQ(Ticks(lastWrite), written);

  // A later write through the same handle keeps the time that was set.
  Write(h, "data");
  // A zero FILETIME counts as no change, so the time set earlier survives both the write and this
  // call; setting only the creation time leaves it as well.
  const FILETIME zero = {0, 0};
  EXPECT_EQ(SetFileTime(h, nullptr, nullptr, &zero), TRUE) << "zero leaves the time";
  EXPECT_EQ(SetFileTime(h, &w, nullptr, nullptr), TRUE) << "creation only";
  EXPECT_EQ(GetFileTime(h, nullptr, nullptr, &lastWrite), TRUE);
  EXPECT_EQ(Ticks(lastWrite), written);
  // A high word with its top bit set is refused.
  const FILETIME highBit = {0, 0x80000000u};
  EXPECT_EQ(SetFileTime(h, nullptr, nullptr, &highBit), FALSE);
  EXPECT_EQ(CloseHandle(h), TRUE);

  // Tracing written on the host: 126256467067891234 ticks are 12625646706 s and 7891234 ticks;
  // less the 11644473600 s between the two epochs that is 981173106 s, and 7891234 × 100 ns is
  // 789123400 ns.
  struct stat st;
  ASSERT_EQ(stat(dir_.HostPath("t.dat").c_str(), &st), 0);
  EXPECT_EQ(st.st_mtim.tv_sec, 981173106);
  EXPECT_EQ(st.st_mtim.tv_nsec, 789123400);
}

TEST_F(FilesTest, FileTimesNeedTheMatchingAccess) {
  WriteHostFile(dir_.HostPath("t.dat"), "x");
  HANDLE reader = Open("t.dat", R, SR | SW, OPEN_EXISTING);
  HANDLE writer = Open("t.dat", W, SR | SW, OPEN_EXISTING);
  const FILETIME w = Ft(126256467060000000);
  // got starts as {1, 1}, so the check shows a refused GetFileTime leaves its output untouched.
  FILETIME got = {1, 1};
  // Setting times needs write access and reading them needs read access.
  EXPECT_EQ(SetFileTime(reader, nullptr, nullptr, &w), FALSE);
  EXPECT_EQ(GetFileTime(writer, nullptr, nullptr, &got), FALSE);
  EXPECT_EQ(got.dwLowDateTime, 1u);
  EXPECT_EQ(GetFileTime(reader, nullptr, nullptr, &got), TRUE);
  // The refused set on the reader never reached the file.
  EXPECT_NE(Ticks(got), 126256467060000000u);
  EXPECT_EQ(CloseHandle(reader), TRUE);
  EXPECT_EQ(CloseHandle(writer), TRUE);
}

TEST_F(FilesTest, CreatingReadOnlyStillGivesAWritableHandle) {
  // FILE_ATTRIBUTE_READONLY is applied to the new file, yet the handle that creates it may still
  // write.
  HANDLE h = Open("made-ro.dat", R | W, 0, CREATE_NEW, FILE_ATTRIBUTE_READONLY);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_EQ(Write(h, "abc"), 3u);
  EXPECT_EQ(CloseHandle(h), TRUE);
  EXPECT_EQ(FileAttributes(dir_.PathOf("made-ro.dat").c_str()) & FILE_ATTRIBUTE_READONLY,
            FILE_ATTRIBUTE_READONLY);
  // Later opens for writing are refused because of the attribute.
  EXPECT_EQ(Open("made-ro.dat", W, 0, OPEN_EXISTING), INVALID_HANDLE_VALUE);
}

// The open flags of the descriptor the process holds on `path`, or -1.
long HostOpenFlags(const std::string& path) {
  // Walks the descriptor links in /proc/self/fd and keeps the flags of each one whose target
  // equals path exactly; if several match, the last one read wins, and -1 means none matched or
  // /proc could not be opened.
  DIR* fds = opendir("/proc/self/fd");
  if (!fds) return -1;
  long flags = -1;
  while (const struct dirent* e = readdir(fds)) {
    char target[4096];
    const std::string link = std::string("/proc/self/fd/") + e->d_name;
    // readlink does not end the target with a null byte, so the string is built from the length n;
    // entries whose link cannot be read are skipped.
    const ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
    if (n <= 0 || std::string(target, static_cast<size_t>(n)) != path) continue;
    std::ifstream info(std::string("/proc/self/fdinfo/") + e->d_name);
    std::string key;
    while (info >> key) {
      // fdinfo lists the open flags in octal after the key "flags:".
      if (key == "flags:") info >> std::oct >> flags;
    }
  }
  closedir(fds);
  return flags;
}

TEST_F(FilesTest, WriteThroughOpensForSynchronousWrites) {
  char real[PATH_MAX];
  // The descriptor links hold resolved paths, so the expected path is built from the realpath of
  // the scratch directory.
  ASSERT_NE(realpath(dir_.HostPath().c_str(), real), nullptr);
  const std::string path = std::string(real) + "/wt.dat";
  HANDLE plain = Open("plain.dat", W, 0, CREATE_ALWAYS);
  HANDLE through = Open("wt.dat", W, 0, CREATE_ALWAYS, FILE_FLAG_WRITE_THROUGH);
  ASSERT_NE(through, INVALID_HANDLE_VALUE);
  const long flags = HostOpenFlags(path);
  ASSERT_NE(flags, -1);
  // The write-through handle's host descriptor carries O_DSYNC and the plain one's does not.
  EXPECT_EQ(flags & O_DSYNC, O_DSYNC);
  EXPECT_EQ(HostOpenFlags(std::string(real) + "/plain.dat") & O_DSYNC, 0);
  EXPECT_EQ(Write(through, "synced"), 6u);
  EXPECT_EQ(CloseHandle(through), TRUE);
  EXPECT_EQ(CloseHandle(plain), TRUE);
  EXPECT_EQ(ReadHostFile(path), "synced");
}

}  // namespace
}  // namespace platform_test
