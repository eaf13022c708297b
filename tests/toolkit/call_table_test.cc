// What each toolkit operation asks of the platform, call by call: every
// argument and the order that the design fixes, recorded through the seam
// natively and under Wine. Where the platform shows the effect (sharing,
// which file time moved, the retries' waits), that is checked too.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/seam/seam.h"
#include "tests/support/differences.h"
#include "tests/toolkit/disk_file_fixture.h"
#include "tests/toolkit/test_resources.h"
#include "toolkit/res_loader.h"

namespace {

namespace fs = std::filesystem;
using Calls = std::vector<std::string>;
using testing_support::Sequence;

// The three kinds of opening, as CreateFileA's arguments after the path:
// access, share mode, security, disposition, flags and attributes, template.
const char kCreating[] = "0x40000000, 0x1, null, 0x2, 0x80000080, null";
// Same as creating except disposition 0x3 (OPEN_EXISTING) in place of 0x2 (CREATE_ALWAYS), so an
// updating open never makes or empties the file; write access, sharing of reading only and the
// write-through flag stay.
const char kUpdating[] = "0x40000000, 0x1, null, 0x3, 0x80000080, null";
// Reading asks for GENERIC_READ (0x80000000) and plain attributes 0x80 without the write-through
// flag, still with sharing mode 0x1 (FILE_SHARE_READ) and OPEN_EXISTING.
const char kReading[] = "0x80000000, 0x1, null, 0x3, 0x80, null";

// Each test starts with the object bound for reading to a 10-byte t.bin, so every operation has an
// existing file to act on.
class CallTableTest : public DiskFileTest {
 protected:
  void SetUp() override {
    DiskFileTest::SetUp();
    dir.WriteFile("t.bin", Sequence(10));
    ASSERT_TRUE(file->Open(dir.PathOf("t.bin").c_str(), false));
  }
  void TearDown() override {
    // The seam is reset before the base TearDown, so the fixture's Release and its handle count
    // run on the real calls and not on any replacement a test left behind.
    seam::Reset();
    DiskFileTest::TearDown();
  }

  // The calls made by operation, with the scratch directory written as $.
  template <typename Operation>
  Calls Record(Operation operation) {
    // Only calls made between StartRecording and StopRecording appear; the expected lists show
    // handles numbered in order of first appearance (#1, #2, ...), "&" for a pointer argument and
    // "null" for a null one.
    seam::StartRecording();
    operation();
    Calls calls = seam::StopRecording();
    const std::string root = dir.PathOf("");
    for (std::string& call : calls) {
      // The scratch root is replaced by "$" so the expected strings do not depend on where the
      // scratch directory lies; for "C:\tmp\x" and root "C:\tmp" the call text becomes "$\x".
      for (size_t at = call.find(root); at != std::string::npos; at = call.find(root, at)) {
        call.replace(at, root.size(), "$");
      }
    }
    return calls;
  }
  static std::string Open(const char* path, const char* kind) {
    return std::string("CreateFileA(\"") + path + "\", " + kind + ")";
  }

  seam::Scope scope;
};

constexpr SYSTEMTIME kStamp = {2005, 12, 3, 21, 17, 51, 6, 0};

TEST_F(CallTableTest, DiskFileOperations) {
  fs::create_directory(dir.HostPath("d"));
  MemBlock* three = BlockOf(Sequence(3));
  MemBlock* stamp = StampOf(kStamp);
  // Every operation on a bound name except opening for writing first looks the name up with
  // FindFirstFileA and closes the search at once; this pair is that existence probe, and its
  // search handle is always #1.
  const std::string probe[] = {"FindFirstFileA(\"$\\t.bin\", &)", "FindClose(#1)"};
  const struct {
    const char* what;
    std::function<void()> operation;
    Calls expected;
  } cases[] = {
      {"Open for writing",
       [&] { file->Open(dir.PathOf("t.bin").c_str(), true); },
       {"lstrlenA(\"$\\t.bin\")", Open("$\\t.bin", kCreating), "CloseHandle(#1)",
        "lstrcpyA(&, \"$\\t.bin\")"}},
      {"Open for reading",
       [&] { file->Open(dir.PathOf("t.bin").c_str(), false); },
       {"lstrlenA(\"$\\t.bin\")", probe[0], probe[1], Open("$\\t.bin", kReading),
        "GetFileSize(#2, &)", "CloseHandle(#2)", "lstrcpyA(&, \"$\\t.bin\")"}},
      {"GetSize",
       [&] { file->GetSize(); },
       {probe[0], probe[1], Open("$\\t.bin", kReading), "GetFileSize(#2, &)", "CloseHandle(#2)"}},
      {"SetTime",
       [&] { file->SetTime(stamp); },
       {probe[0], probe[1], Open("$\\t.bin", kUpdating), "SystemTimeToFileTime(&, &)",
        "LocalFileTimeToFileTime(&, &)", "SetFileTime(#2, null, null, &)", "CloseHandle(#2)"}},
      {"GetTime",
       [&] { file->GetTime()->Release(); },
       {probe[0], probe[1], Open("$\\t.bin", kReading), "GetFileTime(#2, null, null, &)",
        "FileTimeToLocalFileTime(&, &)", "GlobalAlloc(0x42, 0x10)", "GlobalLock(#3)",
        "FileTimeToSystemTime(&, &)", "CloseHandle(#2)", "GlobalUnlock(#3)", "GlobalFree(#3)"}},
      {"Read at an offset",
       [&] { file->SetPos(2), file->Read(4)->Release(); },
       {probe[0], probe[1], Open("$\\t.bin", kReading), "GetFileSize(#2, null)",
        "SetFilePointer(#2, 2, null, 0x0)", "GlobalAlloc(0x42, 0x4)", "GlobalLock(#3)",
        "ReadFile(#2, &, 0x4, &, null)", "CloseHandle(#2)", "GlobalUnlock(#3)", "GlobalFree(#3)"}},
      {"Write at an offset",
       [&] { file->SetPos(4), file->Write(three); },
       {probe[0], probe[1], Open("$\\t.bin", kUpdating), "GetFileSize(#2, null)",
        "SetFilePointer(#2, 4, null, 0x0)", "WriteFile(#2, &, 0x3, &, null)", "CloseHandle(#2)"}},
      {"CopyTo of a file",
       [&] { file->CopyTo(dir.PathOf("c.bin").c_str()); },
       {"lstrlenA(\"$\\c.bin\")", probe[0], probe[1], "CopyFileA(\"$\\t.bin\", \"$\\c.bin\", 0)"}},
      {"Delete of a file",
       [&] { file->Delete(); },
       {probe[0], probe[1], "DeleteFileA(\"$\\t.bin\")"}},
  };
  // Each case rewrites t.bin and rebinds outside the recording, so every case starts from the same
  // 10-byte file and offset 0, and earlier cases' writes or deletion cannot change its calls.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    dir.WriteFile("t.bin", Sequence(10));
    ASSERT_TRUE(file->Open(dir.PathOf("t.bin").c_str(), false));
    EXPECT_EQ(c.expected, Record(c.operation));
  }
  three->Release();
  stamp->Release();
}

// Open refuses a directory, so the binding is made by opening a file of the same name for writing
// while the real directory is renamed away, then putting the directory back.
TEST_F(CallTableTest, DirectoryOperations) {
  fs::create_directory(dir.HostPath("d"));
  dir.WriteFile("d/inside.bin", Sequence(1));
  ASSERT_TRUE(file->Open(dir.PathOf("d").c_str(), true) == false);
  // Bind to the directory through a file of its name made first.
  fs::rename(dir.HostPath("d"), dir.HostPath("keep"));
  ASSERT_TRUE(file->Open(dir.PathOf("d").c_str(), true));
  fs::remove(dir.HostPath("d"));
  fs::rename(dir.HostPath("keep"), dir.HostPath("d"));
  const Calls probe = {"FindFirstFileA(\"$\\d\", &)", "FindClose(#1)"};

  // Copying a bound directory makes a new empty directory and sets its attributes to 0x80
  // (FILE_ATTRIBUTE_NORMAL); no CopyFileA is made, and the destination's length is checked first
  // with lstrlenA.
  Calls copy = probe;
  copy.insert(copy.begin(), "lstrlenA(\"$\\e\")");
  copy.push_back("CreateDirectoryA(\"$\\e\", null)");
  copy.push_back("SetFileAttributesA(\"$\\e\", 0x80)");
  EXPECT_EQ(copy, Record([&] { file->CopyTo(dir.PathOf("e").c_str()); }));

  // A directory that still holds entries: 50 attempts, each followed by 10 ms.
  Calls removal = probe;
  // RemoveDirectoryA fails here because d still holds inside.bin, so Delete uses all 50 attempts,
  // each followed by Sleep(0xA), that is 10 ms.
  for (int attempt = 0; attempt < 50; ++attempt) {
    removal.push_back("RemoveDirectoryA(\"$\\d\")");
    removal.push_back("Sleep(0xA)");
  }
  EXPECT_EQ(removal, Record([&] { EXPECT_FALSE(file->Delete()); }));
}

// Alloc(4) allocates 4 zeroed movable bytes and locks them; ReAlloc unlocks before resizing to 16
// and locks the new handle; Free unlocks and frees; Alloc(0) still allocates one byte; Release
// unlocks and frees what is held.
TEST_F(CallTableTest, MemBlockLifetime) {
  MemBlock* block = new MemBlock;
  const Calls expected = {
      "GlobalAlloc(0x42, 0x4)", "GlobalLock(#1)",
      "GlobalUnlock(#1)",       "GlobalReAlloc(#1, 0x10, 0x42)",
      "GlobalLock(#2)",         "GlobalUnlock(#2)",
      "GlobalFree(#2)",         "GlobalAlloc(0x42, 0x1)",
      "GlobalLock(#3)",         "GlobalUnlock(#3)",
      "GlobalFree(#3)",
  };
  EXPECT_EQ(expected, Record([&] {
              block->Alloc(4);
              block->ReAlloc(16);
              block->Free();
              block->Alloc(0);
              block->Release();
            }));
}

// Load looks up resource 7 of type TESTDATA in the module, measures, loads and locks it, then
// allocates and locks a new global block; that block stays locked until the block is released
// after the recording.
TEST_F(CallTableTest, ResLoaderLoad) {
  ResLoader* loader = new ResLoader;
  MemBlock* block = nullptr;
  const Calls expected = {
      "FindResourceA(null, 7, \"TESTDATA\")",
      "SizeofResource(null, #1)",
      "LoadResource(null, #1)",
      "LockResource(#2)",
      "GlobalAlloc(0x42, 0x3E8)",
      "GlobalLock(#3)",
  };
  EXPECT_EQ(expected, Record([&] { block = loader->Load(MAKEINTRESOURCEA(kDataId), kDataType); }));
  ASSERT_NE(nullptr, block);
  block->Release();
  loader->Release();
}

// While an operation holds the file, others may open it for reading only.
struct SharingSpy {
  static std::string path;
  static int checks;
  static void TryOthers() {
    // Real yields the platform function itself, so the spy's own opens and closes neither go
    // through the replacement nor count as checks.
    auto open = seam::Real("CreateFileA", &CreateFileA);
    auto close = seam::Real("CloseHandle", &CloseHandle);
    // Both probes allow every sharing, so the reader fails only if the operation's open denies
    // reading and the writer fails only if it denies writing.
    HANDLE reader = open(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    HANDLE writer = open(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_NE(INVALID_HANDLE_VALUE, reader) << "the operation must share reading";
    EXPECT_EQ(INVALID_HANDLE_VALUE, writer) << "the operation must not share writing";
    if (reader != INVALID_HANDLE_VALUE) close(reader);
    if (writer != INVALID_HANDLE_VALUE) close(writer);
    ++checks;
  }
  // Runs the check just before each of the operation's handles is closed, while that handle still
  // holds the file.
  static BOOL WINAPI CloseAfterLooking(HANDLE handle) {
    TryOthers();
    return seam::Real("CloseHandle", &CloseHandle)(handle);
  }
};
std::string SharingSpy::path;
int SharingSpy::checks = 0;

// Five checks are expected, one per CloseHandle of the file: the creating open, Write, SetTime,
// GetSize and the reading open, each of which opens the file once.
TEST_F(CallTableTest, EveryOpeningSharesReadingOnly) {
  MemBlock* three = BlockOf(Sequence(3));
  MemBlock* stamp = StampOf(kStamp);
  SharingSpy::path = dir.PathOf("t.bin");
  SharingSpy::checks = 0;
  seam::Replace("CloseHandle", &SharingSpy::CloseAfterLooking);
  EXPECT_TRUE(file->Open(SharingSpy::path.c_str(), true));   // creating open
  EXPECT_TRUE(file->Write(three));                           // updating open
  EXPECT_TRUE(file->SetTime(stamp));                         // updating open
  EXPECT_EQ(3, file->GetSize());                             // reading open
  EXPECT_TRUE(file->Open(SharingSpy::path.c_str(), false));  // reading open
  // Reset before the count comparison so later closes, including those in TearDown, are not
  // checked by the spy.
  seam::Reset();
  EXPECT_EQ(5, SharingSpy::checks);
  three->Release();
  stamp->Release();
}

// SetTime moves the last-write time only: an old last-access time stays,
// and so does an old creation time where the platform keeps one apart.
TEST_F(CallTableTest, SetTimeMovesTheLastWriteTimeOnly) {
  const FILETIME oldCreation = {0x12345678, 0x01B00000};  // 1995
  const FILETIME oldAccess = {0x12345678, 0x01C00000};    // 1998
  // The old creation and access times are set through a separate handle, passing null for the
  // last-write time so only those two change, and it is closed before SetTime runs.
  HANDLE handle = CreateFileA(dir.PathOf("t.bin").c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, handle);
  ASSERT_TRUE(SetFileTime(handle, &oldCreation, &oldAccess, nullptr));
  CloseHandle(handle);
  MemBlock* stamp = StampOf(kStamp);
  EXPECT_TRUE(file->SetTime(stamp));
  stamp->Release();

  handle = CreateFileA(dir.PathOf("t.bin").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  FILETIME creation = {}, access = {}, write = {};
  ASSERT_TRUE(GetFileTime(handle, &creation, &access, &write));
  CloseHandle(handle);
  // FILETIME counts 100-nanosecond ticks, split into a high and a low 32-bit half; joining them
  // gives one comparable number.
  auto ticks = [](const FILETIME& t) {
    return (uint64_t{t.dwHighDateTime} << 32) | t.dwLowDateTime;
  };
  EXPECT_EQ(ticks(oldAccess), ticks(access));
  // 2005-12-21 17:51:06 in Japan is 08:51:06 UTC.
  EXPECT_EQ(127796286660000000ull, ticks(write));
  // On a platform where the creation time follows the last-write time, it must equal the new write
  // time; elsewhere the 1995 value must survive.
  EXPECT_EQ(differences::kCreationIsLastWrite ? ticks(write) : ticks(oldCreation), ticks(creation));
}

// Delete of a file that another handle holds without sharing deletion
// gives up after 50 attempts and their 10 ms waits: at least half a second
// (how much more is the machine's business).
TEST_F(CallTableTest, DeleteOfALockedFileWaitsHalfASecond) {
  // This handle shares reading only, not deletion, so every DeleteFileA attempt fails while it is
  // open.
  HANDLE lock = CreateFileA(dir.PathOf("t.bin").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, lock);
  const auto started = std::chrono::steady_clock::now();
  const Calls calls = Record([&] { EXPECT_FALSE(file->Delete()); });
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - started);
  // Closed before the checks so the fixture's handle count balances even when an expectation
  // fails.
  CloseHandle(lock);
  EXPECT_EQ(50, std::count(calls.begin(), calls.end(), "Sleep(0xA)"));
  // Fifty waits of 10 ms make 500 ms nominally; the bound is 10 ms below that.
  EXPECT_GE(took.count(), 490);
  EXPECT_TRUE(dir.Exists("t.bin"));
}

}  // namespace
