// The fault table's own semantics, and every layer function failing the
// Win32 way, without side effect, when its fault is armed.
#include <algorithm>
#include <new>
#include <string>

#include "test_support.h"

namespace platform_test {
namespace {

using platform::faults::Arm;
using platform::faults::Calls;
using platform::faults::Hits;
using platform::faults::Repeat;
using platform::faults::ShouldFail;

class FaultsTest : public LayerTest {};

// One schedule for "Probe": `nth` is the call, counted from the arm, on which failing starts, and
// `repeat` says whether only that call fails or every call after it does too.
struct ScheduleCase {
  const char* label;
  int nth;
  Repeat repeat;
  const char* expected;  // one letter per call: x = failed, . = passed
};

TEST_F(FaultsTest, FiresOnTheArmedCallsOnly) {
  // Example "third call once": calls 1 and 2 pass, call 3 fails, calls 4 to 6 pass, so `seen` is
  // "..x..." and Hits is 1.
  const ScheduleCase cases[] = {
      {"next call once", 1, Repeat::Once, "x....."},
      {"third call once", 3, Repeat::Once, "..x..."},
      {"third call on", 3, Repeat::FromThenOn, "..xxxx"},
      {"next call on", 1, Repeat::FromThenOn, "xxxxxx"},
      {"nth below one means next", 0, Repeat::Once, "x....."},
      {"beyond the calls made", 9, Repeat::Once, "......"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // Counts add up across arms until Reset, so without this each case would see the previous
    // cases' calls.
    platform::faults::Reset();
    Arm("Probe", c.nth, c.repeat);
    std::string seen;
    for (int i = 0; i < 6; ++i) seen += ShouldFail("Probe") ? 'x' : '.';
    EXPECT_EQ(seen, c.expected);
    // Only failed calls count as hits, while Calls counts every ShouldFail query, armed or not.
    EXPECT_EQ(Hits("Probe"), static_cast<int>(std::count(seen.begin(), seen.end(), 'x')));
    EXPECT_EQ(Calls("Probe"), 6);
  }
}

TEST_F(FaultsTest, NamesAreIndependent) {
  // Arming one name leaves others unarmed, yet querying an unarmed name still counts as a call.
  Arm("Probe.A", 1, Repeat::FromThenOn);
  EXPECT_FALSE(ShouldFail("Probe.B"));
  EXPECT_TRUE(ShouldFail("Probe.A"));
  EXPECT_EQ(Hits("Probe.B"), 0);
  EXPECT_EQ(Calls("Probe.B"), 1);
  EXPECT_EQ(Hits("Probe.A"), 1);
}

TEST_F(FaultsTest, CountsAccumulateOverArmsUntilReset) {
  // With no count, Arm fails the very next call.
  Arm("Probe");
  EXPECT_TRUE(ShouldFail("Probe"));
  // `nth` counts from this arm and not from the first call: the next call passes and the one after
  // fails, while the earlier hit and call are kept, giving 2 hits in 3 calls.
  Arm("Probe", 2);
  EXPECT_FALSE(ShouldFail("Probe"));
  EXPECT_TRUE(ShouldFail("Probe"));
  EXPECT_EQ(Hits("Probe"), 2);
  EXPECT_EQ(Calls("Probe"), 3);

  Arm("Probe", 1, Repeat::FromThenOn);
  // Reset drops both the counts and the FromThenOn arm just set; a name never queried also reads
  // zero.
  platform::faults::Reset();
  EXPECT_EQ(Hits("Probe"), 0);
  EXPECT_EQ(Calls("Probe"), 0);
  EXPECT_FALSE(ShouldFail("Probe")) << "Reset disarms";
  EXPECT_EQ(Hits("Never.Called"), 0);
  EXPECT_EQ(Calls("Never.Called"), 0);
}

TEST_F(FaultsTest, NothrowNewReturnsNullWhenArmed) {
  // Each nothrow allocation, the array form included, is a call to "new": only the second returns
  // null, and the third succeeds.
  Arm("new", 2);
  int* first = new (std::nothrow) int(1);
  int* second = new (std::nothrow) int(2);
  char* third = new (std::nothrow) char[16];
  EXPECT_NE(first, nullptr);
  EXPECT_EQ(second, nullptr);
  EXPECT_NE(third, nullptr);
  EXPECT_EQ(Hits("new"), 1);
  delete first;
  delete[] third;

  // With no Reset between arms, this second hit brings Hits to 2.
  Arm("new");
  EXPECT_EQ(new (std::nothrow) char[16], nullptr);
  EXPECT_EQ(Hits("new"), 2);
}

// Each layer function, with its fault armed, returns its Win32 failure value
// and changes nothing.
struct FunctionCase {
  // The fault to arm, and the name whose Hits the loop then expects to be exactly 1.
  const char* name;
  // True only if the armed call returned its Win32 failure value and the state it touches is
  // unchanged.
  bool (*failsCleanly)(TempDir& dir);
};

bool CreateFileFails(TempDir& dir) {
  HANDLE h =
      CreateFileA(dir.Win("new.txt").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  // CREATE_ALWAYS would create the file, so its absence shows the refused call did nothing.
  return h == INVALID_HANDLE_VALUE && !HostExists(dir.Host("new.txt"));
}

HANDLE OpenExisting(TempDir& dir, DWORD access) {
  // A fresh ten-byte file each time gives a known start, so checks like "pointer still 0" or
  // "contents unchanged" mean something.
  WriteHostFile(dir.Host("f.txt"), "0123456789");
  return CreateFileA(dir.Win("f.txt").c_str(), access, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                     nullptr);
}

// Runs `body` on an open handle with the named fault armed, then closes it.
template <typename Body>
bool WithFile(TempDir& dir, const char* fault, DWORD access, Body body) {
  HANDLE h = OpenExisting(dir, access);
  // If the open fails the case fails here, before any fault is armed.
  if (h == INVALID_HANDLE_VALUE) return false;
  // Armed only after the open, so OpenExisting's own CreateFileA is never the call that fails.
  Arm(fault);
  const bool ok = body(h);
  // Closed whatever the body returns.
  CloseHandle(h);
  return ok;
}

const FunctionCase kFunctions[] = {
    {"GlobalAlloc",
     [](TempDir&) {
       // The live block count proves a refused allocation leaves nothing behind.
       const int before = platform::LiveGlobalCount();
       Arm("GlobalAlloc");
       return GlobalAlloc(GHND, 8) == nullptr && platform::LiveGlobalCount() == before;
     }},
    {"GlobalReAlloc",
     [](TempDir&) {
       HGLOBAL g = GlobalAlloc(GHND, 8);
       // The pointer from before must match the one after the refused realloc, which shows the
       // block was not moved.
       void* before = GlobalLock(g);
       GlobalUnlock(g);
       Arm("GlobalReAlloc");
       const bool refused = GlobalReAlloc(g, 64, GHND) == nullptr;
       const bool unchanged = GlobalLock(g) == before;
       GlobalUnlock(g);
       GlobalFree(g);
       return refused && unchanged;
     }},
    {"GlobalLock",
     [](TempDir&) {
       HGLOBAL g = GlobalAlloc(GHND, 8);
       Arm("GlobalLock");
       const bool refused = GlobalLock(g) == nullptr;
       const bool notLocked = GlobalReAlloc(g, 16, 0) != nullptr;  // a locked block would refuse
       GlobalFree(g);
       return refused && notLocked;
     }},
    {"GlobalUnlock",
     [](TempDir&) {
       HGLOBAL g = GlobalAlloc(GHND, 8);
       GlobalLock(g);
       Arm("GlobalUnlock");
       const bool refused = GlobalUnlock(g) == FALSE;
       // The refused unlock leaves the block locked, so a realloc with flags 0 is refused; the
       // next GlobalUnlock really unlocks it before the free.
       const bool stillLocked = GlobalReAlloc(g, 16, 0) == nullptr;
       GlobalUnlock(g);
       GlobalFree(g);
       return refused && stillLocked;
     }},
    {"GlobalFree",
     [](TempDir&) {
       HGLOBAL g = GlobalAlloc(GHND, 8);
       Arm("GlobalFree");
       // A refused GlobalFree returns the handle itself, and the block can still be locked; once
       // unlocked, the real free returns null.
       const bool refused = GlobalFree(g) == g && GlobalLock(g) != nullptr;
       GlobalUnlock(g);
       return refused && GlobalFree(g) == nullptr;
     }},
    {"FindResourceA",
     [](TempDir&) {
       Arm("FindResourceA");
       return FindResourceA(nullptr, MAKEINTRESOURCEA(101), RT_RCDATA) == nullptr;
     }},
    {"SizeofResource",
     [](TempDir&) {
       // The lookup runs unarmed and must succeed; the `r &&` ties the case to that.
       HRSRC r = FindResourceA(nullptr, MAKEINTRESOURCEA(101), RT_RCDATA);
       Arm("SizeofResource");
       return r && SizeofResource(nullptr, r) == 0;
     }},
    {"LoadResource",
     [](TempDir&) {
       HRSRC r = FindResourceA(nullptr, MAKEINTRESOURCEA(101), RT_RCDATA);
       Arm("LoadResource");
       return r && LoadResource(nullptr, r) == nullptr;
     }},
    {"LockResource",
     [](TempDir&) {
       // Looked up by name and type string rather than by numeric id.
       HGLOBAL g = LoadResource(nullptr, FindResourceA(nullptr, "FIRST", "PATCH"));
       Arm("LockResource");
       return g && LockResource(g) == nullptr;
     }},
    {"CreateFileA", [](TempDir& dir) { return (Arm("CreateFileA"), CreateFileFails(dir)); }},
    {"CloseHandle",
     [](TempDir& dir) {
       HANDLE h = OpenExisting(dir, GENERIC_READ);
       Arm("CloseHandle");
       const bool refused = CloseHandle(h) == FALSE;
       // The second close succeeding shows the refused one left the handle open.
       return refused && CloseHandle(h) == TRUE;
     }},
    {"GetFileSize",
     [](TempDir& dir) {
       return WithFile(dir, "GetFileSize", GENERIC_READ, [](HANDLE h) {
         // Preset to 77, so the check can tell the failing call did not write the high part.
         DWORD high = 77;
         return GetFileSize(h, &high) == INVALID_FILE_SIZE && high == 77;
       });
     }},
    {"SetFilePointer",
     [](TempDir& dir) {
       return WithFile(dir, "SetFilePointer", GENERIC_READ, [](HANDLE h) {
         const bool refused = SetFilePointer(h, 4, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER;
         // The refused seek to 4 must leave the pointer at 0.
         return refused && SetFilePointer(h, 0, nullptr, FILE_CURRENT) == 0;
       });
     }},
    {"ReadFile",
     [](TempDir& dir) {
       return WithFile(dir, "ReadFile", GENERIC_READ, [](HANDLE h) {
         // The dashes are sentinels, and a pointer still at 0 shows that nothing was consumed.
         char buffer[4] = {'-', '-', '-', '-'};
         DWORD n = 99;
         const bool refused = ReadFile(h, buffer, 4, &n, nullptr) == FALSE;
         return refused && buffer[0] == '-' && SetFilePointer(h, 0, nullptr, FILE_CURRENT) == 0;
       });
     }},
    {"WriteFile",
     [](TempDir& dir) {
       const bool ok = WithFile(dir, "WriteFile", GENERIC_WRITE, [](HANDLE h) {
         DWORD n = 0;
         return WriteFile(h, "abcd", 4, &n, nullptr) == FALSE;
       });
       // Read after WithFile has closed the handle; the original ten bytes must be intact.
       return ok && ReadHostFile(dir.Host("f.txt")) == "0123456789";
     }},
    {"GetFileTime",
     [](TempDir& dir) {
       return WithFile(dir, "GetFileTime", GENERIC_READ, [](HANDLE h) {
         FILETIME t = {1, 2};
         return GetFileTime(h, nullptr, nullptr, &t) == FALSE && t.dwLowDateTime == 1;
       });
     }},
    {"SetFileTime",
     [](TempDir& dir) {
       return WithFile(dir, "SetFileTime", GENERIC_READ | GENERIC_WRITE, [](HANDLE h) {
         FILETIME before, after;
         GetFileTime(h, nullptr, nullptr, &before);
         // Only SetFileTime is armed, so both GetFileTime reads work and must agree.
         const FILETIME t = {0, 0x01000000};
         const bool refused = SetFileTime(h, nullptr, nullptr, &t) == FALSE;
         GetFileTime(h, nullptr, nullptr, &after);
         return refused && before.dwLowDateTime == after.dwLowDateTime &&
                before.dwHighDateTime == after.dwHighDateTime;
       });
     }},
    {"FindFirstFileA",
     [](TempDir& dir) {
       WriteHostFile(dir.Host("f.txt"), "x");
       WIN32_FIND_DATAA data;
       Arm("FindFirstFileA");
       return FindFirstFileA(dir.Win("f.txt").c_str(), &data) == INVALID_HANDLE_VALUE;
     }},
    {"FindClose",
     [](TempDir& dir) {
       WriteHostFile(dir.Host("f.txt"), "x");
       WIN32_FIND_DATAA data;
       HANDLE f = FindFirstFileA(dir.Win("f.txt").c_str(), &data);
       Arm("FindClose");
       const bool refused = FindClose(f) == FALSE;
       // The first close was refused, so the search handle is still open and this close must
       // succeed.
       return refused && FindClose(f) == TRUE;
     }},
    {"CopyFileA",
     [](TempDir& dir) {
       WriteHostFile(dir.Host("f.txt"), "x");
       Arm("CopyFileA");
       // The copy target must not appear.
       return CopyFileA(dir.Win("f.txt").c_str(), dir.Win("g.txt").c_str(), FALSE) == FALSE &&
              !HostExists(dir.Host("g.txt"));
     }},
    {"CreateDirectoryA",
     [](TempDir& dir) {
       Arm("CreateDirectoryA");
       return CreateDirectoryA(dir.Win("d").c_str(), nullptr) == FALSE &&
              !HostExists(dir.Host("d"));
     }},
    {"SetFileAttributesA",
     [](TempDir& dir) {
       WriteHostFile(dir.Host("f.txt"), "x");
       Arm("SetFileAttributesA");
       // The owner write bit still being set shows that read-only was not applied.
       return SetFileAttributesA(dir.Win("f.txt").c_str(), FILE_ATTRIBUTE_READONLY) == FALSE &&
              (HostMode(dir.Host("f.txt")) & S_IWUSR);
     }},
    {"GetFileAttributesA",
     [](TempDir& dir) {
       WriteHostFile(dir.Host("f.txt"), "x");
       Arm("GetFileAttributesA");
       return GetFileAttributesA(dir.Win("f.txt").c_str()) == INVALID_FILE_ATTRIBUTES;
     }},
    {"DeleteFileA",
     [](TempDir& dir) {
       WriteHostFile(dir.Host("f.txt"), "x");
       Arm("DeleteFileA");
       return DeleteFileA(dir.Win("f.txt").c_str()) == FALSE && HostExists(dir.Host("f.txt"));
     }},
    {"RemoveDirectoryA",
     [](TempDir& dir) {
       mkdir(dir.Host("d").c_str(), 0777);
       Arm("RemoveDirectoryA");
       return RemoveDirectoryA(dir.Win("d").c_str()) == FALSE && HostExists(dir.Host("d"));
     }},
    {"SystemTimeToFileTime",
     [](TempDir&) {
       // A valid time, so a FALSE return can come only from the fault, and the preset output must
       // stay untouched.
       const SYSTEMTIME s = {2024, 2, 0, 29, 1, 2, 3, 4};
       FILETIME f = {5, 6};
       Arm("SystemTimeToFileTime");
       return SystemTimeToFileTime(&s, &f) == FALSE && f.dwLowDateTime == 5;
     }},
    {"FileTimeToSystemTime",
     [](TempDir&) {
       const FILETIME f = {0, 0};
       SYSTEMTIME s = {};
       s.wYear = 9;
       Arm("FileTimeToSystemTime");
       return FileTimeToSystemTime(&f, &s) == FALSE && s.wYear == 9;
     }},
    {"LocalFileTimeToFileTime",
     [](TempDir&) {
       const FILETIME in = {0, 0x01000000};
       FILETIME out = {5, 6};
       Arm("LocalFileTimeToFileTime");
       return LocalFileTimeToFileTime(&in, &out) == FALSE && out.dwLowDateTime == 5;
     }},
    {"FileTimeToLocalFileTime",
     [](TempDir&) {
       const FILETIME in = {0, 0x01000000};
       FILETIME out = {5, 6};
       Arm("FileTimeToLocalFileTime");
       return FileTimeToLocalFileTime(&in, &out) == FALSE && out.dwLowDateTime == 5;
     }},
    {"lstrlenA", [](TempDir&) { return (Arm("lstrlenA"), lstrlenA("abc") == 0); }},
    {"lstrcpyA",
     [](TempDir&) {
       char to[8] = "old";
       Arm("lstrcpyA");
       return lstrcpyA(to, "new") == nullptr && std::string(to) == "old";
     }},
    {"lstrcatA",
     [](TempDir&) {
       char to[8] = "old";
       Arm("lstrcatA");
       return lstrcatA(to, "er") == nullptr && std::string(to) == "old";
     }},
    {"RegOpenKeyExA",
     [](TempDir&) {
       HKEY key = nullptr;
       const int before = platform::OpenHandleCount();
       Arm("RegOpenKeyExA");
       // On refusal the key stays null and no handle is left open.
       return RegOpenKeyExA(HKEY_CURRENT_USER, "", 0, KEY_READ, &key) != ERROR_SUCCESS &&
              key == nullptr && platform::OpenHandleCount() == before;
     }},
    {"RegQueryValueExA",
     [](TempDir&) {
       HKEY key = nullptr;
       // Opened before arming so only the query fails; `size` and `data` are preset so any write
       // would show.
       RegOpenKeyExA(HKEY_CURRENT_USER, "", 0, KEY_READ, &key);
       DWORD size = 4;
       BYTE data[4] = {1, 2, 3, 4};
       Arm("RegQueryValueExA");
       const bool refused =
           RegQueryValueExA(key, nullptr, nullptr, nullptr, data, &size) != ERROR_SUCCESS;
       RegCloseKey(key);
       return refused && size == 4 && data[0] == 1;
     }},
    {"RegCloseKey",
     [](TempDir&) {
       HKEY key = nullptr;
       RegOpenKeyExA(HKEY_CURRENT_USER, "", 0, KEY_READ, &key);
       Arm("RegCloseKey");
       const bool refused = RegCloseKey(key) != ERROR_SUCCESS;
       return refused && RegCloseKey(key) == ERROR_SUCCESS;
     }},
    {"MessageBoxA",
     [](TempDir&) {
       // An armed MessageBoxA returns 0 and writes nothing to stdout.
       Arm("MessageBoxA");
       ::testing::internal::CaptureStdout();
       const int result = MessageBoxA(nullptr, "text", "caption", MB_OK);
       return result == 0 && ::testing::internal::GetCapturedStdout().empty();
     }},
    {"Sleep", [](TempDir&) { return (Arm("Sleep"), Sleep(2000), true); }},
};

// Each function gets a fresh directory and a Reset. Hits counts only failures, so unarmed setup
// calls, even to the same function, do not count, and 1 means exactly the armed call failed.
TEST_F(FaultsTest, EveryFunctionFailsTheWin32WayWhenArmed) {
  for (const auto& c : kFunctions) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    platform::faults::Reset();
    EXPECT_TRUE(c.failsCleanly(dir));
    // For Sleep, whose case always returns true, this is the only check.
    EXPECT_EQ(Hits(c.name), 1);
  }
}

}  // namespace
}  // namespace platform_test
