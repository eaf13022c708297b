#include "tests/updater/expected.h"

#include "tests/support/release_facts.h"

const char* const kDoneUtf8 = release_facts::BoxNamed("done").text.c_str();
const char* const kPackageBrokenUtf8 = release_facts::BoxNamed("package_broken").text.c_str();
const char* const kWriteFailedUtf8 = release_facts::BoxNamed("write_failed").text.c_str();
const char* const kNotInstalledUtf8 = release_facts::BoxNamed("not_installed").text.c_str();
const char* const kConfirmUtf8 = release_facts::BoxNamed("confirm").text.c_str();
const char* const kCaptionUtf8 = release_facts::Caption().c_str();

const char* StatusName(UpdateStatus status) {
  switch (status) {
    case UpdateStatus::Done:
      return "done";
    case UpdateStatus::PackageBroken:
      return "package_broken";
    case UpdateStatus::WriteFailed:
      return "write_failed";
    case UpdateStatus::NotInstalled:
      return "not_installed";
  }
  return "unknown";
}

testing_support::Bytes TestPayload(int row) {
  // The same rule that made the program's payload files (CMakeLists.txt).
  const size_t sizes[] = {40, 10, 3000};
  testing_support::Bytes bytes(sizes[row - 1]);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>((i * 7 + row) % 251);
  return bytes;
}

namespace {
// Days from 1601-01-01 to the given date of the proleptic Gregorian calendar.
int64_t DaysSince1601(int year, int month, int day) {
  const int64_t y = year - (month <= 2 ? 1 : 0);
  const int64_t era = y / 400;
  const int64_t yearOfEra = y - era * 400;
  const int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + dayOfEra - 584694;  // 584694: 1601-01-01 counted from 0000-03-01
}
}  // namespace

uint64_t StampUtcTicks(int row) {
  // The fixture's times are Japan's local time: UTC+9, no daylight saving.
  const release_facts::Payload& p = release_facts::Payloads()[row - 1];
  const int64_t seconds = DaysSince1601(p.year, p.month, p.day) * 86400 + p.hour * 3600 +
                          p.minute * 60 + p.second - 9 * 3600;
  return static_cast<uint64_t>(seconds) * 10000000u;
}
