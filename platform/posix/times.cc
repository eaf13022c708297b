// FILETIME: 100 ns ticks since 1601-01-01 UTC, proleptic Gregorian calendar.
#include <sys/stat.h>
#include <time.h>

#include "platform/posix/internal.h"

namespace platform {
namespace internal {
namespace {

constexpr int64_t kSecondsPerDay = 86400;
// Shift refuses any input above this value.
constexpr int64_t kMaxTicks = INT64_MAX;  // Windows refuses times with the high bit set

// Days from 1970-01-01 to the given civil date (H. Hinnant's algorithm).
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  // The year is counted from March, so January and February belong to the previous year and the
  // leap day falls last. For 1970-01-01, y = 1969, era = 4, yoe = 369 and doy = 306, so doe =
  // 135080 and the result is 0.
  y -= m <= 2;
  // Floors the division for negative years, which plain division would truncate toward zero.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

void CivilFromDays(int64_t z, int64_t* y, unsigned* m, unsigned* d) {
  // Shifts day 0 to 0000-03-01, the start of an era, before reversing DaysFromCivil step by step.
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  *d = doy - (153 * mp + 2) / 5 + 1;
  *m = mp < 10 ? mp + 3 : mp - 9;
  *y = static_cast<int64_t>(yoe) + era * 400 + (*m <= 2);
}

// 1601-01-01 lies 369 years with 89 leap days before 1970, so this is -134774.
const int64_t kEpoch1601Days = DaysFromCivil(1601, 1, 1);

bool IsLeap(unsigned y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

unsigned DaysInMonth(unsigned y, unsigned m) {
  static const unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month must already be within 1 to 12; SystemTimeToFileTime tests it before this call.
  return (m == 2 && IsLeap(y)) ? 29 : kDays[m - 1];
}

// The offset of local time from UTC in force now, in ticks. Windows applies
// today's bias to every date in these two conversions, whatever the
// daylight saving rules were at that date.
int64_t CurrentBias() {
  tzset();  // localtime_r need not notice a changed TZ by itself
  const time_t now = time(nullptr);
  struct tm local;
  // If localtime_r fails the bias is 0, and local time is treated as UTC.
  if (!localtime_r(&now, &local)) return 0;
  // tm_gmtoff counts seconds east of UTC: UTC+9 gives 32400 seconds, or 324,000,000,000 ticks.
  return static_cast<int64_t>(local.tm_gmtoff) * kTicksPerSecond;
}

BOOL Shift(const FILETIME* in, int64_t delta, FILETIME* out) {
  if (!in || !out) return FALSE;
  const uint64_t ticks = Ticks(*in);
  if (ticks > static_cast<uint64_t>(kMaxTicks)) return FALSE;
  int64_t shifted;
  // The call fails on overflow or on a result before 1601.
  if (__builtin_add_overflow(static_cast<int64_t>(ticks), delta, &shifted) || shifted < 0) {
    return FALSE;
  }
  *out = FromTicks(static_cast<uint64_t>(shifted));
  return TRUE;
}

}  // namespace

FILETIME ToFileTime(const struct timespec& ts) {
  const int64_t ticks =
      static_cast<int64_t>(ts.tv_sec) * kTicksPerSecond + ts.tv_nsec / 100 + kUnixEpochTicks;
  // Times before 1601 are clamped to tick 0.
  return FromTicks(ticks < 0 ? 0 : static_cast<uint64_t>(ticks));
}

struct timespec ToTimespec(const FILETIME& ft) {
  // The high bit is dropped, so every FILETIME maps to some time.
  const int64_t sinceUnix = static_cast<int64_t>(Ticks(ft) & INT64_MAX) - kUnixEpochTicks;
  int64_t sec = sinceUnix / kTicksPerSecond;
  int64_t rem = sinceUnix % kTicksPerSecond;
  // Division truncates toward zero. One tick before 1970 gives sec 0 and rem -1, which become sec
  // -1 and tv_nsec 999999900.
  if (rem < 0) {
    rem += kTicksPerSecond;
    --sec;
  }
  struct timespec ts;
  ts.tv_sec = static_cast<time_t>(sec);
  ts.tv_nsec = static_cast<long>(rem * 100);
  return ts;
}

}  // namespace internal
}  // namespace platform

namespace {
using platform::internal::CivilFromDays;
using platform::internal::CurrentBias;
using platform::internal::DaysFromCivil;
using platform::internal::DaysInMonth;
using platform::internal::FromTicks;
using platform::internal::kEpoch1601Days;
using platform::internal::kSecondsPerDay;
using platform::internal::kTicksPerSecond;
using platform::internal::Shift;
using platform::internal::Ticks;
}  // namespace

BOOL WINAPI SystemTimeToFileTime(const SYSTEMTIME* system, LPFILETIME file) {
  if (!system || !file) return FALSE;
  const SYSTEMTIME& s = *system;
  // wDayOfWeek is ignored, as Windows ignores it.
  if (s.wYear < 1601 || s.wYear > 30827 || s.wMonth < 1 || s.wMonth > 12 || s.wDay < 1 ||
      s.wDay > DaysInMonth(s.wYear, s.wMonth) || s.wHour > 23 || s.wMinute > 59 || s.wSecond > 59 ||
      s.wMilliseconds > 999) {
    return FALSE;
  }
  // Days since 1601-01-01; 1601-01-02 gives 1.
  const int64_t days = DaysFromCivil(s.wYear, s.wMonth, s.wDay) - kEpoch1601Days;
  const int64_t seconds = days * kSecondsPerDay + s.wHour * 3600 + s.wMinute * 60 + s.wSecond;
  const int64_t ticks = seconds * kTicksPerSecond + s.wMilliseconds * int64_t{10000};
  *file = FromTicks(static_cast<uint64_t>(ticks));
  return TRUE;
}

BOOL WINAPI FileTimeToSystemTime(const FILETIME* file, LPSYSTEMTIME system) {
  if (!file || !system) return FALSE;
  if (file->dwHighDateTime & 0x80000000u) return FALSE;
  const int64_t ticks = static_cast<int64_t>(Ticks(*file));
  // Ticks are non-negative here, so truncating division floors.
  const int64_t days = ticks / (kSecondsPerDay * kTicksPerSecond);
  const int64_t inDay = ticks % (kSecondsPerDay * kTicksPerSecond);
  int64_t year;
  unsigned month, day;
  CivilFromDays(days + kEpoch1601Days, &year, &month, &day);
  SYSTEMTIME s;
  s.wYear = static_cast<WORD>(year);
  s.wMonth = static_cast<WORD>(month);
  s.wDay = static_cast<WORD>(day);
  // Day 0 was a Monday, so days + 1 modulo 7 makes Sunday 0.
  s.wDayOfWeek = static_cast<WORD>((days + 1) % 7);  // 1601-01-01 was a Monday; Sunday is 0
  const int64_t ms = inDay / 10000;
  s.wHour = static_cast<WORD>(ms / 3600000);
  s.wMinute = static_cast<WORD>(ms / 60000 % 60);
  s.wSecond = static_cast<WORD>(ms / 1000 % 60);
  s.wMilliseconds = static_cast<WORD>(ms % 1000);
  *system = s;
  return TRUE;
}

BOOL WINAPI LocalFileTimeToFileTime(const FILETIME* local, LPFILETIME utc) {
  // Local time minus the bias: at UTC+9, 09:00 local becomes 00:00 UTC.
  return Shift(local, -CurrentBias(), utc);
}

BOOL WINAPI FileTimeToLocalFileTime(const FILETIME* utc, LPFILETIME local) {
  return Shift(utc, CurrentBias(), local);
}
