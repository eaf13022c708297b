// Win32 as the toolkit relies on it, in Win32 terms only, so that the same
// tests run against our POSIX layer natively and against Wine in the
// Windows builds: sharing, dispositions, file times, time conversions.
// Where the two are known to differ, tests/support/differences.h says so
// and the test shows it.
#include <gtest/gtest.h>

#include <cstdint>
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
// each handle shares what the other asks for.
TEST_F(ConformanceTest, SharingBetweenTwoOpenings) {
  const struct {
    DWORD access1, share1, access2, share2;
    bool granted;
  } cases[] = {
      {R, SR, R, SR, true},           {R, SR, W, SR | SW, false},     {W, SR, R, SR, false},
      {W, SR, R, SR | SW, true},      {W, SR, W, SR | SW, false},     {R, 0, R, SR | SW, false},
      {W, SR | SW, W, SR | SW, true}, {R, SR | SW, W, SR | SW, true},
  };
  dir.WriteFile("f.bin", Bytes{'x'});
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.access1 << "/" << c.share1 << " then "
                                    << c.access2 << "/" << c.share2);
    HANDLE first = Open("f.bin", c.access1, c.share1);
    ASSERT_NE(INVALID_HANDLE_VALUE, first);
    HANDLE second = Open("f.bin", c.access2, c.share2);
    EXPECT_EQ(c.granted, second != INVALID_HANDLE_VALUE);
    if (second != INVALID_HANDLE_VALUE) CloseHandle(second);
    CloseHandle(first);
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

TEST_F(ConformanceTest, Dispositions) {
  dir.WriteFile("f.bin", Bytes{'o', 'l', 'd'});
  std::filesystem::create_directory(dir.HostPath("d"));
  HANDLE emptied = Open("f.bin", W, SR, CREATE_ALWAYS);
  ASSERT_NE(INVALID_HANDLE_VALUE, emptied);
  EXPECT_EQ(0u, GetFileSize(emptied, nullptr));
  CloseHandle(emptied);
  EXPECT_EQ(INVALID_HANDLE_VALUE, Open("missing.bin", R, SR));
  EXPECT_EQ(INVALID_HANDLE_VALUE, Open("d", W, SR, CREATE_ALWAYS));
  EXPECT_EQ(INVALID_HANDLE_VALUE, Open("d", W, SR));
  EXPECT_EQ(INVALID_HANDLE_VALUE, Open("nodir\\f.bin", W, SR, CREATE_ALWAYS));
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

TEST_F(ConformanceTest, ReadOnlyAttribute) {
  dir.WriteFile("ro.bin", Bytes{'x'});
  ASSERT_TRUE(SetFileAttributesA(dir.PathOf("ro.bin").c_str(), FILE_ATTRIBUTE_READONLY));
  HANDLE file = Open("ro.bin", W, SR);
  EXPECT_EQ(differences::kReadOnlyYieldsToAdministrator, file != INVALID_HANDLE_VALUE);
  if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
  EXPECT_NE(INVALID_HANDLE_VALUE, file = Open("ro.bin", R, SR));
  CloseHandle(file);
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
