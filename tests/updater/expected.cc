#include "tests/updater/expected.h"

#include "tests/support/release_facts.h"

const UpdateStatus kStatuses[4] = {UpdateStatus::Done, UpdateStatus::PackageBroken,
                                   UpdateStatus::WriteFailed, UpdateStatus::NotInstalled};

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

const release_facts::Box& BoxFor(UpdateStatus status) {
  return release_facts::BoxNamed(StatusName(status));
}

// The bytes of the build's payload files, which the build also carries as
// the test programs' resources (test_payloads.cc, made by CMakeLists.txt).
namespace test_payloads {
extern const unsigned char* const kRows[3];
extern const unsigned long kSizes[3];
}  // namespace test_payloads

testing_support::Bytes TestPayload(int row) {
  const unsigned char* bytes = test_payloads::kRows[row - 1];
  return testing_support::Bytes(bytes, bytes + test_payloads::kSizes[row - 1]);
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
