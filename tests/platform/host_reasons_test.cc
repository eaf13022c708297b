// Why a call failed, as each call of the layer notes it for its caller
// (platform/host_error.h), and the program's gate asked before each call
// that would change the disk (platform/setup.h).
#include <errno.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/host_error.h"
#include "platform/setup.h"
#include "tests/support/layer_setup.h"
#include "tests/support/layer_test.h"

namespace platform_test {
namespace {

using testing_support::HoldingBack;
using testing_support::TreeOf;

namespace fs = std::filesystem;

constexpr DWORD R = GENERIC_READ;
constexpr DWORD W = GENERIC_WRITE;
constexpr DWORD SR = FILE_SHARE_READ;
constexpr DWORD SW = FILE_SHARE_WRITE;

class HostReasonsTest : public LayerTest {
 protected:
  // Fixed host files: f.dat and g.dat with contents, ro.dat read-only, d holding inner so it is
  // not empty, and empty with nothing in it.
  void SetUp() override {
    LayerTest::SetUp();
    WriteHostFile(dir_.HostPath("f.dat"), "abc");
    WriteHostFile(dir_.HostPath("g.dat"), "old");
    WriteHostFile(dir_.HostPath("ro.dat"), "ro");
    // Mode 0444 makes DeleteFileA on ro.dat fail with EACCES.
    chmod(dir_.HostPath("ro.dat").c_str(), 0444);
    fs::create_directories(dir_.HostPath("d/inner"));
    fs::create_directories(dir_.HostPath("empty"));
  }
  HANDLE Open(const std::string& name, DWORD access, DWORD share, DWORD disposition) {
    return CreateFileA(Path(name).c_str(), access, share, nullptr, disposition, 0, nullptr);
  }
  // Path names a file as the layer's callers see it; Host names the host file it should resolve
  // to, the form a noted error's host field takes.
  std::string Path(const std::string& name) const { return dir_.PathOf(name); }
  std::string Host(const std::string& name) const { return dir_.HostPath(name).string(); }
  // A failure of another call, noted before each case: it must not stand
  // for the case's own.
  static void FailElsewhere() {
    // Q: maps to no drive, so this fails and notes its own path; each case then has to replace
    // that note with its own.
    ASSERT_EQ(CreateFileA("Q:\\elsewhere.dat", R, 0, nullptr, OPEN_EXISTING, 0, nullptr),
              INVALID_HANDLE_VALUE);
    ASSERT_EQ(platform::LastHostError().path, "Q:\\elsewhere.dat");
  }

  ScratchDir dir_{'T'};
};

// What a failing call is expected to leave in LastHostError.
struct Reason {
  int error;
  std::string path;  // as the call was given it
  std::string host;  // where it led; "" for nowhere
};

// Compares each field with the thread's last noted error; strerror makes a wrong code readable in
// the failure message.
void ExpectNoted(const Reason& expected) {
  const platform::HostError noted = platform::LastHostError();
  EXPECT_EQ(noted.error, expected.error) << std::strerror(noted.error);
  EXPECT_EQ(noted.path, expected.path);
  EXPECT_EQ(noted.host, expected.host);
}

TEST_F(HostReasonsTest, EachFailingCallNotesItsOwnReason) {
  HANDLE reader = Open("f.dat", R, SR | SW, OPEN_EXISTING);
  HANDLE writer = Open("f.dat", W, SR | SW, OPEN_EXISTING);
  // closed is opened and closed at once, so it serves as a stale handle.
  HANDLE closed = Open("closed.dat", W, 0, CREATE_ALWAYS);
  ASSERT_NE(reader, INVALID_HANDLE_VALUE);
  ASSERT_NE(writer, INVALID_HANDLE_VALUE);
  ASSERT_EQ(CloseHandle(closed), TRUE);
  // Failures through reader or writer name f.dat, the file the handle was opened on; only the
  // error code differs, and with sets it.
  const Reason onF = {0, Path("f.dat"), Host("f.dat")};
  const auto with = [](Reason reason, int error) {
    reason.error = error;
    return reason;
  };
  // A handle the layer no longer knows has no path to name, so both fields stay empty and the code
  // is EBADF.
  const Reason noHandle = {EBADF, "", ""};
  char buffer[4];
  DWORD count = 0;
  WIN32_FIND_DATAA found;
  const FILETIME highBit = {0, 0x80000000u};
  struct Case {
    const char* label;
    std::function<bool()> fails;
    Reason reason;
  };
  // The SetFileTime case on reader passes a refused time yet expects EACCES, because the access
  // check comes first; CopyFileA names the target when the target fails; DeleteFileA on f.dat gets
  // EBUSY because reader and writer hold it open without FILE_SHARE_DELETE.
  const Case cases[] = {
      {"FindFirstFileA, nothing there",
       [&] { return FindFirstFileA(Path("missing.dat").c_str(), &found) == INVALID_HANDLE_VALUE; },
       {ENOENT, Path("missing.dat"), Host("missing.dat")}},
      {"FindFirstFileA, a pattern matching nothing",
       [&] { return FindFirstFileA(Path("*.none").c_str(), &found) == INVALID_HANDLE_VALUE; },
       {ENOENT, Path("*.none"), Host("*.none")}},
      {"FindFirstFileA, on no drive",
       [&] { return FindFirstFileA("R:\\f.dat", &found) == INVALID_HANDLE_VALUE; },
       {ENOENT, "R:\\f.dat", ""}},
      {"FindFirstFileA, nowhere to report",
       [&] { return FindFirstFileA(Path("f.dat").c_str(), nullptr) == INVALID_HANDLE_VALUE; },
       {EINVAL, Path("f.dat"), Host("f.dat")}},
      {"FindClose, no search", [&] { return !FindClose(closed); }, noHandle},
      {"CloseHandle, closed", [&] { return !CloseHandle(closed); }, noHandle},
      {"GetFileSize, closed", [&] { return GetFileSize(closed, nullptr) == INVALID_FILE_SIZE; },
       noHandle},
      {"SetFilePointer, no such method",
       [&] { return SetFilePointer(reader, 0, nullptr, 7) == INVALID_SET_FILE_POINTER; },
       with(onF, EINVAL)},
      {"SetFilePointer, before the start",
       [&] { return SetFilePointer(reader, -1, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER; },
       with(onF, EINVAL)},
      {"SetFilePointer, closed",
       [&] { return SetFilePointer(closed, 0, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER; },
       noHandle},
      {"ReadFile, a handle for writing",
       [&] { return !ReadFile(writer, buffer, 1, &count, nullptr); }, with(onF, EACCES)},
      {"WriteFile, a handle for reading",
       [&] { return !WriteFile(reader, "x", 1, &count, nullptr); }, with(onF, EACCES)},
      {"WriteFile, closed", [&] { return !WriteFile(closed, "x", 1, &count, nullptr); }, noHandle},
      {"WriteFile, nowhere to count", [&] { return !WriteFile(writer, "x", 1, nullptr, nullptr); },
       with(onF, EINVAL)},
      {"GetFileTime, a handle for writing",
       [&] { return !GetFileTime(writer, nullptr, nullptr, nullptr); }, with(onF, EACCES)},
      {"SetFileTime, a handle for reading",
       [&] { return !SetFileTime(reader, nullptr, nullptr, &highBit); }, with(onF, EACCES)},
      {"SetFileTime, a time with the high bit",
       [&] { return !SetFileTime(writer, nullptr, nullptr, &highBit); }, with(onF, EINVAL)},
      {"CopyFileA, no source",
       [&] { return !CopyFileA(Path("missing.dat").c_str(), Path("new.dat").c_str(), FALSE); },
       {ENOENT, Path("missing.dat"), Host("missing.dat")}},
      {"CopyFileA, the target there",
       [&] { return !CopyFileA(Path("f.dat").c_str(), Path("g.dat").c_str(), TRUE); },
       {EEXIST, Path("g.dat"), Host("g.dat")}},
      {"CopyFileA, the target on no drive",
       [&] { return !CopyFileA(Path("f.dat").c_str(), "R:\\g.dat", FALSE); },
       {ENOENT, "R:\\g.dat", ""}},
      {"CreateDirectoryA, there already",
       [&] { return !CreateDirectoryA(Path("d").c_str(), nullptr); },
       {EEXIST, Path("d"), Host("d")}},
      {"CreateDirectoryA, no parent",
       [&] { return !CreateDirectoryA(Path("x\\y").c_str(), nullptr); },
       {ENOENT, Path("x\\y"), Host("x") + "/y"}},
      {"SetFileAttributesA, nothing there",
       [&] { return !SetFileAttributesA(Path("missing.dat").c_str(), FILE_ATTRIBUTE_NORMAL); },
       {ENOENT, Path("missing.dat"), Host("missing.dat")}},
      {"DeleteFileA, read-only",
       [&] { return !DeleteFileA(Path("ro.dat").c_str()); },
       {EACCES, Path("ro.dat"), Host("ro.dat")}},
      {"DeleteFileA, a directory",
       [&] { return !DeleteFileA(Path("d").c_str()); },
       {EISDIR, Path("d"), Host("d")}},
      {"DeleteFileA, nothing there",
       [&] { return !DeleteFileA(Path("missing.dat").c_str()); },
       {ENOENT, Path("missing.dat"), Host("missing.dat")}},
      {"DeleteFileA, open without FILE_SHARE_DELETE",
       [&] { return !DeleteFileA(Path("f.dat").c_str()); }, with(onF, EBUSY)},
      {"RemoveDirectoryA, not empty",
       [&] { return !RemoveDirectoryA(Path("d").c_str()); },
       {ENOTEMPTY, Path("d"), Host("d")}},
      {"RemoveDirectoryA, a file",
       [&] { return !RemoveDirectoryA(Path("f.dat").c_str()); },
       {ENOTDIR, Path("f.dat"), Host("f.dat")}},
  };
  // Because FailElsewhere runs before each case, a call that failed without noting would leave the
  // Q: note behind, and ExpectNoted would catch it.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    FailElsewhere();
    ASSERT_TRUE(c.fails());
    ExpectNoted(c.reason);
  }
  EXPECT_EQ(CloseHandle(reader), TRUE);
  EXPECT_EQ(CloseHandle(writer), TRUE);
}

// The host refuses a write midway (the file size limit, its signal
// ignored): the write notes the host's own reason, not the failed open
// before it.
TEST_F(HostReasonsTest, AWriteTheHostRefusesNotesTheHostsReason) {
  HANDLE writer = Open("big.dat", W, 0, CREATE_ALWAYS);
  ASSERT_NE(writer, INVALID_HANDLE_VALUE);
  struct rlimit before;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
  // Lowers only the soft limit to 4 bytes and keeps the hard one, so the old limit can be put
  // back.
  const struct rlimit small = {4, before.rlim_max};
  // Ignoring SIGXFSZ keeps the host from ending the process when the write crosses the limit, so
  // the write returns EFBIG instead.
  void (*const handler)(int) = signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  FailElsewhere();
  DWORD written = 0;
  const BOOL wrote = WriteFile(writer, "0123456789", 10, &written, nullptr);
  // The limit and handler are restored right after the write and before any check, so nothing else
  // runs under the 4-byte limit.
  setrlimit(RLIMIT_FSIZE, &before);
  signal(SIGXFSZ, handler);
  EXPECT_EQ(wrote, FALSE);
  EXPECT_EQ(written, 4u) << "as far as the host let it";
  ExpectNoted({EFBIG, Path("big.dat"), Host("big.dat")});
  EXPECT_EQ(CloseHandle(writer), TRUE);
}

// Each call that would change the disk asks the gate first, once, and a
// refusal changes nothing and is noted as a sharing violation.
TEST_F(HostReasonsTest, EveryChangeToTheDiskAsksTheGateFirst) {
  // Handles opened while writes may go ahead.
  HANDLE writer = Open("g.dat", W, SR | SW, OPEN_EXISTING);
  ASSERT_NE(writer, INVALID_HANDLE_VALUE);
  const FILETIME stamp = {0x5A3E7C00u, 0x01C5FE4Bu};
  DWORD count = 0;
  struct Case {
    const char* label;
    std::function<BOOL()> call;
    Reason reason;
  };
  // Each call would change the disk if allowed; the two CopyFileA cases note the target, the file
  // that would change.
  const Case cases[] = {
      {"CreateDirectoryA",
       [&] { return CreateDirectoryA(Path("new").c_str(), nullptr); },
       {EBUSY, Path("new"), Host("new")}},
      {"SetFileAttributesA, a file",
       [&] { return SetFileAttributesA(Path("f.dat").c_str(), FILE_ATTRIBUTE_READONLY); },
       {EBUSY, Path("f.dat"), Host("f.dat")}},
      {"SetFileAttributesA, a directory",
       [&] { return SetFileAttributesA(Path("d").c_str(), FILE_ATTRIBUTE_READONLY); },
       {EBUSY, Path("d"), Host("d")}},
      {"DeleteFileA",
       [&] { return DeleteFileA(Path("f.dat").c_str()); },
       {EBUSY, Path("f.dat"), Host("f.dat")}},
      {"RemoveDirectoryA",
       [&] { return RemoveDirectoryA(Path("empty").c_str()); },
       {EBUSY, Path("empty"), Host("empty")}},
      {"CopyFileA, a new file",
       [&] { return CopyFileA(Path("f.dat").c_str(), Path("copy.dat").c_str(), FALSE); },
       {EBUSY, Path("copy.dat"), Host("copy.dat")}},
      {"CopyFileA, over a file",
       [&] { return CopyFileA(Path("f.dat").c_str(), Path("g.dat").c_str(), FALSE); },
       {EBUSY, Path("g.dat"), Host("g.dat")}},
      {"WriteFile",
       [&] { return WriteFile(writer, "new", 3, &count, nullptr); },
       {EBUSY, Path("g.dat"), Host("g.dat")}},
      {"SetFileTime",
       [&] { return SetFileTime(writer, &stamp, &stamp, &stamp); },
       {EBUSY, Path("g.dat"), Host("g.dat")}},
  };
  // Installed only after writer is open, because opening for writing asks the gate and would
  // itself be refused.
  HoldingBack host;
  testing_support::ScopedSetupChange holding(
      [&](platform::Setup* setup) { setup->writes = &host; });
  // A snapshot of the host tree, compared after each refused call to show nothing on disk changed.
  const std::vector<std::string> tree = TreeOf(dir_.HostPath().string());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const int asked = host.asked;
    EXPECT_EQ(c.call(), FALSE);
    // Each call asks exactly once, even CopyFileA over an existing file.
    EXPECT_EQ(host.asked, asked + 1);
    ExpectNoted(c.reason);
    EXPECT_EQ(TreeOf(dir_.HostPath().string()), tree);
  }
  EXPECT_EQ(CloseHandle(writer), TRUE);
}

}  // namespace
}  // namespace platform_test
