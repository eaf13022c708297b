// SYSTEMTIME and FILETIME conversions, and local time with the bias in
// force now.
#include <time.h>

#include "tests/support/layer_test.h"

namespace platform_test {
namespace {

class TimesTest : public LayerTest {};

// Ticks joins the two halves into one 64-bit count of 100 ns units, and Ft splits a count back.
// For example, Ft(0x100000002) gives low 2 and high 1.
uint64_t Ticks(const FILETIME& f) { return (uint64_t{f.dwHighDateTime} << 32) | f.dwLowDateTime; }
FILETIME Ft(uint64_t t) { return FILETIME{static_cast<DWORD>(t), static_cast<DWORD>(t >> 32)}; }

// One hour is 3600 s × 10,000,000 ticks per second, which is 36,000,000,000 ticks.
constexpr uint64_t kHour = 36000000000;

TEST_F(TimesTest, SystemTimeValidation) {
  struct Case {
    const char* label;
    SYSTEMTIME time;  // year, month, day of week, day, hour, minute, second, ms
    bool valid;
  };
  // Years 1601 to 30827 are accepted. Leap years follow the Gregorian rule: 2000 is divisible by
  // 400 and so has Feb 29, while 1900 is divisible by 100 but not by 400 and so does not.
  const Case cases[] = {
      {"ordinary", {2024, 5, 0, 17, 12, 30, 45, 500}, true},
      {"month 13", {2024, 13, 0, 1, 0, 0, 0, 0}, false},
      {"month 0", {2024, 0, 0, 1, 0, 0, 0, 0}, false},
      {"Feb 29 in a leap year", {2024, 2, 0, 29, 0, 0, 0, 0}, true},
      {"Feb 29 in a common year", {2023, 2, 0, 29, 0, 0, 0, 0}, false},
      {"Feb 29 in 2000", {2000, 2, 0, 29, 0, 0, 0, 0}, true},
      {"Feb 29 in 1900", {1900, 2, 0, 29, 0, 0, 0, 0}, false},
      {"Feb 30", {2024, 2, 0, 30, 0, 0, 0, 0}, false},
      {"Apr 31", {2024, 4, 0, 31, 0, 0, 0, 0}, false},
      {"Dec 31", {2024, 12, 0, 31, 0, 0, 0, 0}, true},
      {"day 0", {2024, 1, 0, 0, 0, 0, 0, 0}, false},
      {"ms 1000", {2024, 1, 0, 1, 0, 0, 0, 1000}, false},
      {"ms 999", {2024, 1, 0, 1, 23, 59, 59, 999}, true},
      {"hour 24", {2024, 1, 0, 1, 24, 0, 0, 0}, false},
      {"minute 60", {2024, 1, 0, 1, 0, 60, 0, 0}, false},
      {"second 60", {2024, 1, 0, 1, 0, 0, 60, 0}, false},
      {"year 1600", {1600, 12, 0, 31, 0, 0, 0, 0}, false},
      {"year 1601", {1601, 1, 0, 1, 0, 0, 0, 0}, true},
      {"year 30827", {30827, 12, 0, 31, 23, 59, 59, 999}, true},
      {"year 30828", {30828, 1, 0, 1, 0, 0, 0, 0}, false},
      {"day of week ignored", {2024, 5, 9, 17, 0, 0, 0, 0}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // The 0xAA pattern reveals any write the call makes to its output on a refused input.
    FILETIME f = {0xAAAAAAAA, 0xAAAAAAAA};
    EXPECT_EQ(SystemTimeToFileTime(&c.time, &f), c.valid ? TRUE : FALSE);
    if (!c.valid) {
      EXPECT_EQ(Ticks(f), 0xAAAAAAAAAAAAAAAAu) << "output untouched";
      continue;
    }
    SYSTEMTIME back;
    ASSERT_EQ(FileTimeToSystemTime(&f, &back), TRUE);
    EXPECT_EQ(back.wYear, c.time.wYear);
    EXPECT_EQ(back.wMonth, c.time.wMonth);
    EXPECT_EQ(back.wDay, c.time.wDay);
    EXPECT_EQ(back.wHour, c.time.wHour);
    EXPECT_EQ(back.wMinute, c.time.wMinute);
    EXPECT_EQ(back.wSecond, c.time.wSecond);
    EXPECT_EQ(back.wMilliseconds, c.time.wMilliseconds);
  }
}

TEST_F(TimesTest, KnownInstants) {
  struct Case {
    SYSTEMTIME time;  // with its true day of week (Sunday = 0)
    uint64_t ticks;
  };
  // 1970-01-01 lies 11,644,473,600 s after 1601-01-01, which gives 116444736000000000 ticks. The
  // last entry, 9223372036854770000, is the largest count that is a whole millisecond below 2^63.
  const Case cases[] = {
      {{1601, 1, 1, 1, 0, 0, 0, 0}, 0},
      {{1970, 1, 4, 1, 0, 0, 0, 0}, 116444736000000000},
      {{2000, 1, 6, 1, 0, 0, 0, 0}, 125911584000000000},
      {{2001, 2, 6, 3, 4, 5, 6, 789}, 126256467067890000},
      {{2024, 2, 4, 29, 23, 59, 59, 999}, 133537247999990000},
      {{30828, 9, 4, 14, 2, 48, 5, 477}, 0x7FFFFFFFFFFFFFFF - 5807},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << c.time.wYear << "-" << c.time.wMonth << "-" << c.time.wDay);
    FILETIME f;
    // Year 30828 is beyond what SystemTimeToFileTime accepts, so that entry is checked only in the
    // reverse direction.
    if (c.time.wYear <= 30827) {
      ASSERT_EQ(SystemTimeToFileTime(&c.time, &f), TRUE);
      EXPECT_EQ(Ticks(f), c.ticks);
    }
    f = Ft(c.ticks);
    SYSTEMTIME s;
    ASSERT_EQ(FileTimeToSystemTime(&f, &s), TRUE);
    EXPECT_EQ(s.wYear, c.time.wYear);
    EXPECT_EQ(s.wMonth, c.time.wMonth);
    // The day of the week is checked only on the FileTimeToSystemTime side, since the forward
    // conversion ignores it.
    EXPECT_EQ(s.wDayOfWeek, c.time.wDayOfWeek);
    EXPECT_EQ(s.wDay, c.time.wDay);
    EXPECT_EQ(s.wHour, c.time.wHour);
    EXPECT_EQ(s.wMinute, c.time.wMinute);
    EXPECT_EQ(s.wSecond, c.time.wSecond);
    EXPECT_EQ(s.wMilliseconds, c.time.wMilliseconds);
  }
}

TEST_F(TimesTest, TimesWithTheHighBitAreRefused) {
  // A high word of 0x80000000 puts the count at 2^63 or above. All three conversions must refuse
  // it, and s must stay zeroed.
  const FILETIME f = {0, 0x80000000u};
  SYSTEMTIME s = {};
  EXPECT_EQ(FileTimeToSystemTime(&f, &s), FALSE);
  EXPECT_EQ(s.wYear, 0);
  FILETIME out;
  EXPECT_EQ(FileTimeToLocalFileTime(&f, &out), FALSE);
  EXPECT_EQ(LocalFileTimeToFileTime(&f, &out), FALSE);
}

// Local conversions apply the offset in force at the moment of the call to
// every date. Tokyo kept daylight saving time in 1949 (UTC+10 that summer),
// yet today's +9 h is what applies to a date in that summer too.
TEST_F(TimesTest, LocalConversionUsesTheCurrentBias) {
  struct Case {
    const char* zone;
    int64_t biasHours;
  };
  // "<-05>5" is a POSIX TZ string that lies 5 hours west of UTC, so its bias is −5.
  const Case zones[] = {{"Asia/Tokyo", 9}, {"UTC", 0}, {"<-05>5", -5}};
  SYSTEMTIME summer1949 = {1949, 7, 0, 1, 12, 0, 0, 0};
  SYSTEMTIME winter2020 = {2020, 1, 0, 15, 12, 0, 0, 0};
  FILETIME dates[2];
  ASSERT_EQ(SystemTimeToFileTime(&summer1949, &dates[0]), TRUE);
  ASSERT_EQ(SystemTimeToFileTime(&winter2020, &dates[1]), TRUE);
  for (const auto& z : zones) {
    SCOPED_TRACE(z.zone);
    ScopedEnv tz("TZ", z.zone);
    // tzset makes the C library reread TZ after ScopedEnv has changed it.
    tzset();
    for (const FILETIME& utc : dates) {
      FILETIME local, back;
      ASSERT_EQ(FileTimeToLocalFileTime(&utc, &local), TRUE);
      // In Tokyo, local minus UTC must be 324,000,000,000 ticks for both dates, including the 1949
      // summer date that was then UTC+10.
      EXPECT_EQ(static_cast<int64_t>(Ticks(local) - Ticks(utc)),
                z.biasHours * static_cast<int64_t>(kHour));
      ASSERT_EQ(LocalFileTimeToFileTime(&local, &back), TRUE);
      EXPECT_EQ(Ticks(back), Ticks(utc));
    }
  }
  // By this point every ScopedEnv has restored TZ, so this call brings the library back to the
  // original zone.
  tzset();
}

TEST_F(TimesTest, LocalConversionRefusesOverflow) {
  ScopedEnv tz("TZ", "Asia/Tokyo");
  const FILETIME earliest = Ft(0);
  const FILETIME latest = Ft(0x7FFFFFFFFFFFFFFF);
  const FILETIME nineHours = Ft(9 * kHour);
  // {1,1} is a marker. The check after the failed calls shows they left out untouched.
  FILETIME out = {1, 1};
  // Local tick 0 in Tokyo corresponds to 9 h before tick 0 in UTC, which is negative, so it is
  // refused.
  EXPECT_EQ(LocalFileTimeToFileTime(&earliest, &out), FALSE) << "before 1601 in UTC";
  EXPECT_EQ(FileTimeToLocalFileTime(&latest, &out), FALSE) << "past the last time";
  EXPECT_EQ(Ticks(out), 0x0000000100000001u);
  // The boundary case: local 9 h in Tokyo maps to exactly UTC tick 0, which is accepted.
  EXPECT_EQ(LocalFileTimeToFileTime(&nineHours, &out), TRUE);
  EXPECT_EQ(Ticks(out), 0u);
  EXPECT_EQ(FileTimeToLocalFileTime(&earliest, &out), TRUE);
  EXPECT_EQ(Ticks(out), 9 * kHour);
}

}  // namespace
}  // namespace platform_test
