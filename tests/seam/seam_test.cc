// The seam itself, against the platform it wraps (our layer natively, Win32
// under Wine): when its faults fire, what a failed call gives back, that a
// failed close still closes, and how calls are recorded.
#include "tests/seam/seam.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iterator>
#include <new>
#include <string>

#include "tests/support/scratch_dir.h"
#include "tests/support/test_setup.h"
#include "tests/toolkit/test_resources.h"

namespace {

namespace fs = std::filesystem;
using seam::Calls;
using seam::Fail;
using seam::Hits;
using seam::Repeat;
using testing_support::Bytes;
using testing_support::ScratchDir;

// Each test gets a fresh seam, since the Scope member resets it when the fixture is built and
// again when it is destroyed, and each test gets its own scratch directory for files.
class SeamTest : public testing::Test {
 protected:
  // Gives our layer an HKCU\Software key, so that the tests can open "Software" with RegOpenKeyExA
  // and see it succeed.
  void SetUp() override {
    // HKEY_CURRENT_USER\Software, for our layer (Windows has it anyway).
    testing_support::UseRegistryExport("REGEDIT4\n\n[HKEY_CURRENT_USER\\Software]\n");
  }
  // Empties the registry export again, so that the next test does not start with this key.
  void TearDown() override { testing_support::UseRegistryExport(""); }

  seam::Scope scope;
  ScratchDir dir;
};

// Arms the non-throwing new under each case and records six allocations as a pattern. For example,
// nth 3 with Once gives "..x...": only the third call fails. A nth of 9 is never reached within
// six calls, so nothing fails.
TEST_F(SeamTest, FiresOnTheArmedCallsOnly) {
  const struct {
    const char* label;
    int nth;
    Repeat repeat;
    const char* expected;  // one letter per call: x = failed, . = passed
  } cases[] = {
      {"next call once", 1, Repeat::Once, "x....."},
      {"third call once", 3, Repeat::Once, "..x..."},
      {"third call on", 3, Repeat::FromThenOn, "..xxxx"},
      {"next call on", 1, Repeat::FromThenOn, "xxxxxx"},
      {"nth below one means next", 0, Repeat::Once, "x....."},
      {"beyond the calls made", 9, Repeat::Once, "......"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // Faults and counters persist until a Reset, so each case starts from zero; otherwise Calls
    // would count across cases.
    seam::Reset();
    Fail("new", c.nth, c.repeat);
    std::string seen;
    for (int i = 0; i < 6; ++i) {
      char* object = new (std::nothrow) char;
      seen += object == nullptr ? 'x' : '.';
      // Deleting the null pointer from a failed allocation does nothing, so the loop needs no
      // special case.
      delete object;
    }
    EXPECT_EQ(c.expected, seen);
    // Hits counts only the fired faults, so it must equal the number of 'x' in the pattern.
    EXPECT_EQ(std::count(seen.begin(), seen.end(), 'x'), Hits("new"));
    // Calls includes the faulted calls, so every case makes exactly six.
    EXPECT_EQ(6, Calls("new"));
  }
}

// FailableCalls must leave out the calls that have no failure result and keep a sample of those
// that do.
TEST_F(SeamTest, CallsWithoutAFailureResultAreNotListed) {
  const std::vector<std::string> failable = seam::FailableCalls();
  for (const char* never : {"lstrlenA", "lstrcpyA", "lstrcatA", "Sleep", "GlobalUnlock"}) {
    EXPECT_EQ(failable.end(), std::find(failable.begin(), failable.end(), never)) << never;
  }
  for (const char* listed : {"CreateFileA", "GlobalFree", "RegCloseKey", "MessageBoxA"}) {
    EXPECT_NE(failable.end(), std::find(failable.begin(), failable.end(), listed)) << listed;
  }
}

// Each failable call, failed, gives the platform's failure result and does
// not reach the platform.
TEST_F(SeamTest, FailedCallsGiveTheirFailureResultAndDoNothing) {
  // Real objects are made before anything is armed, so each failing call acts on a live handle,
  // resource or key.
  const std::string file = dir.PathOf("f.bin");
  const std::string other = dir.PathOf("g.bin");
  dir.WriteFile("f.bin", Bytes{'0', '1', '2', '3'});
  HANDLE open = CreateFileA(file.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, open);
  HGLOBAL memory = GlobalAlloc(GHND, 8);
  ASSERT_NE(nullptr, memory);
  HRSRC resource = FindResourceA(nullptr, MAKEINTRESOURCEA(kDataId), kDataType);
  ASSERT_NE(nullptr, resource);
  const SYSTEMTIME system = {2005, 12, 2, 13, 10, 29, 45, 0};
  // The FILETIME holds a sentinel: a failed call that wrote nothing leaves dwLowDateTime at 5.
  FILETIME time = {5, 6};
  DWORD count = 0;
  LONG high = 0;
  HKEY key = nullptr;
  // The dashes and the full size act as sentinels, so a failed read or query must leave both
  // untouched.
  char bytes[4] = {'-', '-', '-', '-'};
  DWORD size = sizeof bytes;
  WIN32_FIND_DATAA found;
  // Each lambda returns true only when the call gives its failure result and leaves no trace. Fail
  // arms one call, so any later call inside a lambda passes through to the platform.
  const struct {
    const char* name;
    std::function<bool()> failsCleanly;
  } cases[] = {
      {"GlobalAlloc", [&] { return GlobalAlloc(GHND, 8) == nullptr; }},
      {"GlobalReAlloc", [&] { return GlobalReAlloc(memory, 64, GHND) == nullptr; }},
      {"GlobalLock", [&] { return GlobalLock(memory) == nullptr; }},
      {"FindResourceA",
       [&] { return FindResourceA(nullptr, MAKEINTRESOURCEA(kDataId), kDataType) == nullptr; }},
      {"SizeofResource", [&] { return SizeofResource(nullptr, resource) == 0; }},
      {"LoadResource", [&] { return LoadResource(nullptr, resource) == nullptr; }},
      {"LockResource", [&] { return LockResource(LoadResource(nullptr, resource)) == nullptr; }},
      {"FindFirstFileA",
       [&] { return FindFirstFileA(file.c_str(), &found) == INVALID_HANDLE_VALUE; }},
      {"CreateFileA",
       [&] {
         // With CREATE_ALWAYS a passing call would create g.bin, so the file's absence shows the
         // platform was never reached.
         return CreateFileA(other.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr) ==
                    INVALID_HANDLE_VALUE &&
                !dir.Exists("g.bin");
       }},
      {"GetFileSize", [&] { return GetFileSize(open, nullptr) == 0xFFFFFFFFu; }},
      {"SetFilePointer",
       [&] {
         // The second, unarmed SetFilePointer asks for the current position; 0 shows the failed
         // move to offset 2 never happened.
         return SetFilePointer(open, 2, &high, FILE_BEGIN) == 0xFFFFFFFFu &&
                SetFilePointer(open, 0, nullptr, FILE_CURRENT) == 0;
       }},
      {"ReadFile", [&] { return !ReadFile(open, bytes, 4, &count, nullptr) && bytes[0] == '-'; }},
      {"WriteFile",
       [&] {
         // The file still holds its original four bytes, so the failed write reached nothing.
         return !WriteFile(open, "abcd", 4, &count, nullptr) &&
                dir.ReadFile("f.bin") == Bytes{'0', '1', '2', '3'};
       }},
      {"GetFileTime",
       [&] { return !GetFileTime(open, nullptr, nullptr, &time) && time.dwLowDateTime == 5; }},
      {"SetFileTime", [&] { return !SetFileTime(open, nullptr, nullptr, &time); }},
      {"SystemTimeToFileTime",
       [&] { return !SystemTimeToFileTime(&system, &time) && time.dwLowDateTime == 5; }},
      {"FileTimeToSystemTime",
       [&] {
         // The output is zeroed, so a wYear of 0 proves the failed conversion wrote nothing.
         SYSTEMTIME out = {};
         return !FileTimeToSystemTime(&time, &out) && out.wYear == 0;
       }},
      {"LocalFileTimeToFileTime",
       [&] {
         // The output holds a sentinel that a failed conversion must leave in place.
         FILETIME out = {7, 8};
         return !LocalFileTimeToFileTime(&time, &out) && out.dwLowDateTime == 7;
       }},
      {"FileTimeToLocalFileTime",
       [&] {
         FILETIME out = {7, 8};
         return !FileTimeToLocalFileTime(&time, &out) && out.dwLowDateTime == 7;
       }},
      {"CopyFileA",
       [&] { return !CopyFileA(file.c_str(), other.c_str(), FALSE) && !dir.Exists("g.bin"); }},
      {"CreateDirectoryA",
       [&] { return !CreateDirectoryA(other.c_str(), nullptr) && !dir.Exists("g.bin"); }},
      {"SetFileAttributesA", [&] { return !SetFileAttributesA(file.c_str(), 0x80); }},
      {"DeleteFileA", [&] { return !DeleteFileA(other.c_str()) && dir.Exists("f.bin"); }},
      {"RemoveDirectoryA", [&] { return !RemoveDirectoryA(dir.PathOf("").c_str()); }},
      {"RegOpenKeyExA",
       [&] {
         // The key must stay null, so a failed open hands out no handle.
         return RegOpenKeyExA(HKEY_CURRENT_USER, "Software", 0, KEY_READ, &key) != ERROR_SUCCESS &&
                key == nullptr;
       }},
      {"RegQueryValueExA",
       [&] {
         // Queries the default value of HKCU. On failure both the buffer and its size must be
         // unchanged.
         return RegQueryValueExA(HKEY_CURRENT_USER, "", nullptr, nullptr,
                                 reinterpret_cast<BYTE*>(bytes), &size) != ERROR_SUCCESS &&
                size == sizeof bytes && bytes[0] == '-';
       }},
      {"MessageBoxA", [&] { return MessageBoxA(nullptr, "text", "caption", MB_OK) == 0; }},
  };
  // With the default nth of 1 and Once, each Fail hits exactly the case's first call of that name,
  // and Hits confirms it fired once.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fail(c.name);
    EXPECT_TRUE(c.failsCleanly());
    EXPECT_EQ(1, Hits(c.name));
  }
  // Ties the table to the failable list, with four failable calls left out of it. A new failable
  // call without a case makes the sizes differ.
  EXPECT_EQ(seam::FailableCalls().size() - 4, std::size(cases)) << "a failable call is untested";
  // The unarmed close and free release the setup's objects. No failed call opened anything, so no
  // live handle may remain.
  CloseHandle(open);
  GlobalFree(memory);
  EXPECT_EQ(0, seam::LiveHandles());
}

// A failed close or free reports the failure and gives the object back all
// the same, so that no fault leaks on purpose.
TEST_F(SeamTest, FailedClosesStillClose) {
  const std::string file = dir.PathOf("f.bin");
  dir.WriteFile("f.bin", Bytes{'x'});
  // Share mode 0 means a second opening can succeed only if no other handle to the file is still
  // open.
  auto openAlone = [&] {
    return CreateFileA(file.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  };
  HANDLE handle = openAlone();
  ASSERT_NE(INVALID_HANDLE_VALUE, handle);
  EXPECT_EQ(1, seam::LiveHandles());
  // The close reports failure, yet the live count drops to 0 because the seam still closed the
  // real handle.
  Fail("CloseHandle");
  EXPECT_FALSE(CloseHandle(handle));
  EXPECT_EQ(0, seam::LiveHandles());
  HANDLE again = openAlone();  // shares nothing: only possible if the first is closed
  EXPECT_NE(INVALID_HANDLE_VALUE, again);
  EXPECT_TRUE(CloseHandle(again));

  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA(file.c_str(), &found);
  ASSERT_NE(INVALID_HANDLE_VALUE, search);
  Fail("FindClose");
  EXPECT_FALSE(FindClose(search));
  EXPECT_EQ(0, seam::LiveHandles());

  HKEY key = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_CURRENT_USER, "Software", 0, KEY_READ, &key));
  EXPECT_EQ(1, seam::LiveHandles());
  Fail("RegCloseKey");
  EXPECT_NE(ERROR_SUCCESS, RegCloseKey(key));
  EXPECT_EQ(0, seam::LiveHandles());

  HGLOBAL memory = GlobalAlloc(GHND, 8);
  ASSERT_NE(nullptr, memory);
  Fail("GlobalFree");
  // A failed GlobalFree gives the handle back as its result, yet the memory is freed all the same.
  EXPECT_EQ(memory, GlobalFree(memory));
  EXPECT_EQ(0, seam::LiveHandles());
  // Each close fault fired exactly once, so a failure result came from the fault and not from the
  // platform.
  for (const char* close : {"CloseHandle", "FindClose", "RegCloseKey", "GlobalFree"}) {
    EXPECT_EQ(1, Hits(close)) << close;
  }
}

// Checks the recording format, covering handed-out objects, signed and unsigned numbers, resource
// ids, escaped bytes and plain pointers.
TEST_F(SeamTest, RecordsCallsWithTheirArguments) {
  const std::string file = dir.PathOf("f.bin");
  seam::StartRecording();
  HANDLE handle = CreateFileA(file.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                              FILE_FLAG_WRITE_THROUGH | FILE_ATTRIBUTE_NORMAL, nullptr);
  // The handle that CreateFileA handed out is the first recorded object, #1. The signed offset -2
  // appears in decimal.
  SetFilePointer(handle, -2, nullptr, FILE_BEGIN);
  CloseHandle(handle);
  // MAKEINTRESOURCEA(102) is an integer id, so it is recorded as the number 102 and not as a
  // string.
  FindResourceA(nullptr, MAKEINTRESOURCEA(102), "BIN_VQS");
  // Bytes outside printable ASCII appear as \xNN, while printable ones appear as themselves.
  lstrlenA("\x83\x76\n");
  HKEY key = nullptr;
  // The open fails, so &key was never handed out and is recorded as a plain pointer, &.
  // KEY_ALL_ACCESS is unsigned, so it appears in hex.
  RegOpenKeyExA(HKEY_CURRENT_USER, "no such key", 0, KEY_ALL_ACCESS, &key);
  const std::vector<std::string> expected = {
      "CreateFileA(\"" + file + "\", 0x40000000, 0x1, null, 0x2, 0x80000080, null)",
      "SetFilePointer(#1, -2, null, 0x0)",
      "CloseHandle(#1)",
      "FindResourceA(null, 102, \"BIN_VQS\")",
      "lstrlenA(\"\\x83v\\x0A\")",
      "RegOpenKeyExA(HKCU, \"no such key\", 0x0, 0xF003F, &)",
  };
  EXPECT_EQ(expected, seam::StopRecording());
}

// Stands in for MessageBoxA and answers IDYES without showing anything.
int WINAPI AnswerYes(HWND, LPCSTR, LPCSTR, UINT) { return IDYES; }

TEST_F(SeamTest, ReplacementsStandInUntilReset) {
  seam::Replace("MessageBoxA", &AnswerYes);
  EXPECT_EQ(IDYES, MessageBoxA(nullptr, "shown nowhere", "caption", MB_YESNO));
  // A replaced call still passes the seam, so it is counted.
  EXPECT_EQ(1, Calls("MessageBoxA"));
  // An armed fault wins over the replacement and gives MessageBoxA's failure result, 0.
  Fail("MessageBoxA");
  EXPECT_EQ(0, MessageBoxA(nullptr, "shown nowhere", "caption", MB_YESNO));
  // Real calls the platform directly, so the seam counts no call.
  EXPECT_EQ(seam::Real("lstrlenA", &lstrlenA)("abc"), 3);
  EXPECT_EQ(0, Calls("lstrlenA")) << "the real function passes no seam";
}

}  // namespace
