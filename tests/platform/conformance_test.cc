// Win32 as the toolkit relies on it, in Win32 terms only, so that the same
// tests run against our POSIX layer natively and against Wine in the
// Windows builds: sharing, dispositions, file times, time conversions.
// Where the two are known to differ, tests/support/differences.h says so
// and the test shows it.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/win32.h"
#include "tests/support/differences.h"
#include "tests/support/scratch_dir.h"

namespace {

using testing_support::Bytes;

constexpr DWORD R = GENERIC_READ;
constexpr DWORD W = GENERIC_WRITE;
constexpr DWORD SR = FILE_SHARE_READ;
constexpr DWORD SW = FILE_SHARE_WRITE;
constexpr DWORD SD = FILE_SHARE_DELETE;

class ConformanceTest : public testing::Test {
 protected:
  HANDLE Open(const char* name, DWORD access, DWORD share, DWORD disposition = OPEN_EXISTING) {
    return CreateFileA(dir.PathOf(name).c_str(), access, share, nullptr, disposition,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
  }
  static uint64_t Ticks(const FILETIME& time) {
    return (uint64_t{time.dwHighDateTime} << 32) | time.dwLowDateTime;
  }
  static FILETIME Time(uint64_t ticks) {
    return FILETIME{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
  }

  testing_support::ScratchDir dir;
};

// A second opening while the first is held: Windows grants it only when
// each handle shares what the other asks for (a handle without data access
// claims nothing, and emptying the file is writing it). A refused opening
// changes nothing.
TEST_F(ConformanceTest, SharingBetweenTwoOpenings) {
  const struct {
    const char* label;
    DWORD access1, share1, access2, share2, disposition2;
    bool granted;
  } cases[] = {
      {"two share-read readers", R, SR, R, SR, OPEN_EXISTING, true},
      {"writer beside a reader sharing read only", R, SR, W, SR | SW, OPEN_EXISTING, false},
      {"reader not sharing write beside a writer", W, SR, R, SR, OPEN_EXISTING, false},
      {"reader sharing write beside a share-read writer", W, SR, R, SR | SW, OPEN_EXISTING, true},
      {"second writer while a share-read writer is open", W, SR, W, SR | SW, OPEN_EXISTING, false},
      {"reader sharing all beside an exclusive reader", R, 0, R, SR | SW, OPEN_EXISTING, false},
      {"reader beside an exclusive reader", R, 0, R, SR, OPEN_EXISTING, false},
      {"two writers sharing both", W, SR | SW, W, SR | SW, OPEN_EXISTING, true},
      {"writer sharing both beside a reader sharing both", R, SR | SW, W, SR | SW, OPEN_EXISTING,
       true},
      {"writer beside a reader sharing write", R, SR | SW, W, SR, OPEN_EXISTING, true},
      {"emptying beside a share-read reader", R, SR, R, SR | SW, CREATE_ALWAYS,
       differences::kEmptyingIgnoresSharing},
      {"attribute-only handle is left out", 0, 0, R | W, 0, OPEN_EXISTING, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    dir.WriteFile("f.bin", Bytes{'x', 'y'});
    HANDLE first = Open("f.bin", c.access1, c.share1);
    ASSERT_NE(INVALID_HANDLE_VALUE, first);
    HANDLE second = Open("f.bin", c.access2, c.share2, c.disposition2);
    EXPECT_EQ(c.granted, second != INVALID_HANDLE_VALUE);
    if (second != INVALID_HANDLE_VALUE) {
      EXPECT_TRUE(CloseHandle(second));
    }
    EXPECT_TRUE(CloseHandle(first));
    if (second == INVALID_HANDLE_VALUE) {
      EXPECT_EQ((Bytes{'x', 'y'}), dir.ReadFile("f.bin"));
    }
  }
}

TEST_F(ConformanceTest, DeletingNeedsEveryHandleToShareDeletion) {
  for (DWORD share : {SR, SR | SD}) {
    dir.WriteFile("f.bin", Bytes{'x'});
    HANDLE held = Open("f.bin", R, share);
    ASSERT_NE(INVALID_HANDLE_VALUE, held);
    EXPECT_EQ(share == (SR | SD), DeleteFileA(dir.PathOf("f.bin").c_str()) != FALSE);
    CloseHandle(held);
  }
}

// What each disposition does to an existing and to a missing file, with
// read-write access and no sharing; 0 and 6 are no disposition.
TEST_F(ConformanceTest, Dispositions) {
  const struct {
    DWORD disposition;
    bool exists;
    bool granted;
    const char* contentAfter;  // null: no file afterwards
  } cases[] = {
      {CREATE_NEW, true, false, "old"},
      {CREATE_NEW, false, true, ""},
      {CREATE_ALWAYS, true, true, ""},
      {CREATE_ALWAYS, false, true, ""},
      {OPEN_EXISTING, true, true, "old"},
      {OPEN_EXISTING, false, false, nullptr},
      {OPEN_ALWAYS, true, true, "old"},
      {OPEN_ALWAYS, false, true, ""},
      {TRUNCATE_EXISTING, true, true, ""},
      {TRUNCATE_EXISTING, false, false, nullptr},
      {0, true, false, "old"},
      {6, false, false, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "disposition " << c.disposition << ", file exists " << c.exists);
    std::filesystem::remove(dir.HostPath("f.bin"));
    if (c.exists) dir.WriteFile("f.bin", Bytes{'o', 'l', 'd'});
    HANDLE file = Open("f.bin", R | W, 0, c.disposition);
    EXPECT_EQ(c.granted, file != INVALID_HANDLE_VALUE);
    if (file != INVALID_HANDLE_VALUE) {
      EXPECT_EQ(std::strlen(c.contentAfter ? c.contentAfter : ""), GetFileSize(file, nullptr));
      EXPECT_TRUE(CloseHandle(file));
    }
    ASSERT_EQ(c.contentAfter != nullptr, dir.Exists("f.bin"));
    if (c.contentAfter) {
      const std::string after(c.contentAfter);
      EXPECT_EQ(Bytes(after.begin(), after.end()), dir.ReadFile("f.bin"));
    }
  }
}

// A directory is no file, whatever the disposition; a missing directory
// is not made on the way.
TEST_F(ConformanceTest, DirectoriesAndMissingParentsAreRefused) {
  std::filesystem::create_directory(dir.HostPath("d"));
  EXPECT_EQ(INVALID_HANDLE_VALUE, Open("d", R, SR));
  EXPECT_EQ(INVALID_HANDLE_VALUE, Open("d", W, SR));
  EXPECT_EQ(INVALID_HANDLE_VALUE, Open("d", W, SR, OPEN_ALWAYS));
  EXPECT_EQ(INVALID_HANDLE_VALUE, Open("d", W, SR, CREATE_ALWAYS));
  EXPECT_EQ(INVALID_HANDLE_VALUE, Open("nodir\\f.bin", W, 0, CREATE_ALWAYS));
  EXPECT_FALSE(dir.Exists("nodir"));
}

// The three file times are set one at a time and read back. Where the
// platform keeps no creation time, it reads as the last-write time.
TEST_F(ConformanceTest, FileTimesAreKeptApart) {
  dir.WriteFile("f.bin", Bytes{'x'});
  HANDLE file = Open("f.bin", R | W, SR);
  ASSERT_NE(INVALID_HANDLE_VALUE, file);
  const uint64_t created = 120000000000000000, accessed = 125000000000000000,
                 written = 127796286660000000;
  const FILETIME c = Time(created), a = Time(accessed), w = Time(written);
  EXPECT_TRUE(SetFileTime(file, &c, nullptr, nullptr));
  EXPECT_TRUE(SetFileTime(file, nullptr, &a, nullptr));
  EXPECT_TRUE(SetFileTime(file, nullptr, nullptr, &w));
  FILETIME creation = {}, access = {}, lastWrite = {};
  EXPECT_TRUE(GetFileTime(file, &creation, &access, &lastWrite));
  CloseHandle(file);
  EXPECT_EQ(accessed, Ticks(access));
  EXPECT_EQ(written, Ticks(lastWrite));
  EXPECT_EQ(differences::kCreationIsLastWrite ? written : created, Ticks(creation));
}

// A read-only file opens for reading only, whatever the disposition asks
// (but see the administrator's difference), and keeps its bytes.
TEST_F(ConformanceTest, ReadOnlyAttribute) {
  const struct {
    const char* label;
    DWORD access, disposition;
    bool writes;
  } cases[] = {
      {"write, open existing", W, OPEN_EXISTING, true},
      {"read-write", R | W, OPEN_EXISTING, true},
      {"write, open always", W, OPEN_ALWAYS, true},
      {"create always with read access", R, CREATE_ALWAYS, true},
      {"truncate existing", W, TRUNCATE_EXISTING, true},
      {"read", R, OPEN_EXISTING, false},
  };
  dir.WriteFile("ro.bin", Bytes{'k', 'e', 'e', 'p'});
  ASSERT_TRUE(SetFileAttributesA(dir.PathOf("ro.bin").c_str(), FILE_ATTRIBUTE_READONLY));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    HANDLE file = Open("ro.bin", c.access, SR, c.disposition);
    EXPECT_EQ(!c.writes || differences::kReadOnlyYieldsToAdministrator,
              file != INVALID_HANDLE_VALUE);
    if (file != INVALID_HANDLE_VALUE) {
      EXPECT_TRUE(CloseHandle(file));
    }
    if (!differences::kReadOnlyYieldsToAdministrator) {
      EXPECT_EQ((Bytes{'k', 'e', 'e', 'p'}), dir.ReadFile("ro.bin"));
    }
  }
  SetFileAttributesA(dir.PathOf("ro.bin").c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST_F(ConformanceTest, CalendarTimes) {
  const struct {
    SYSTEMTIME time;
    bool valid;
    uint64_t ticks;
  } cases[] = {
      {{2005, 12, 3, 21, 17, 51, 6, 0}, true, 127796610660000000},
      {{2005, 12, 0, 21, 17, 51, 6, 0}, true, 127796610660000000},  // day of week ignored
      {{2005, 13, 3, 21, 17, 51, 6, 0}, false, 0},
      {{2005, 2, 2, 29, 0, 0, 0, 0}, differences::kAcceptsLeapDayOfCommonYear, 127541088000000000},
      {{2004, 2, 0, 29, 0, 0, 0, 0}, true, 127224864000000000},
      {{2005, 12, 3, 21, 24, 0, 0, 0}, false, 0},
      {{1600, 12, 0, 31, 0, 0, 0, 0}, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.time.wYear << "-" << c.time.wMonth << "-" << c.time.wDay
                                    << " " << c.time.wHour);
    FILETIME out = {1, 1};
    EXPECT_EQ(c.valid, SystemTimeToFileTime(&c.time, &out) != FALSE);
    if (c.valid) {
      EXPECT_EQ(c.ticks, Ticks(out));
    }
  }
}

// The local time of the test runs (Japan, no daylight saving) is nine
// hours ahead of UTC, both ways.
TEST_F(ConformanceTest, LocalTimeIsJapanTime) {
  const FILETIME local = Time(127796610660000000);
  FILETIME utc = {}, back = {};
  ASSERT_TRUE(LocalFileTimeToFileTime(&local, &utc));
  EXPECT_EQ(127796286660000000u, Ticks(utc));
  ASSERT_TRUE(FileTimeToLocalFileTime(&utc, &back));
  EXPECT_EQ(Ticks(local), Ticks(back));
  SYSTEMTIME fields = {};
  ASSERT_TRUE(FileTimeToSystemTime(&local, &fields));
  EXPECT_EQ(3, fields.wDayOfWeek);  // a Wednesday
  EXPECT_EQ(17, fields.wHour);
}

}  // namespace
