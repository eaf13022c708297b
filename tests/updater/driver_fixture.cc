/*
 * Runs the update driver inside a test: SetUp fixes the time zone at Asia/Tokyo and writes the old
 * bytes into every release row's file. Run installs a presenter that records each box and answers
 * as the test chose, then runs the update and names the status reported. LastWrite and Snapshot
 * read the scratch directory through stat, so a test can compare times, sizes and listings before
 * and after a run.
 */
#include "tests/updater/driver_fixture.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "platform/setup.h"
#include "tests/support/layer_setup.h"
#include "tests/support/regedit_lines.h"
#include "tests/support/release_facts.h"
#include "tests/support/test_game.h"
#include "updater/update_driver.h"

namespace fs = std::filesystem;

// tm_isdst of -1 lets mktime decide on daylight saving for that date. The result follows TZ, which
// SetUp sets before any test computes a stamp.
time_t LocalStampToUtc(int year, int month, int day, int hour, int minute, int second) {
  std::tm local{};
  local.tm_year = year - 1900;
  local.tm_mon = month - 1;
  local.tm_mday = day;
  local.tm_hour = hour;
  local.tm_min = minute;
  local.tm_sec = second;
  local.tm_isdst = -1;
  return std::mktime(&local);
}

// Rows count from 1, so row 1 takes Payloads()[0].
std::string InDir(const std::string& directory, int row) {
  return directory + "/" + release_facts::Payloads().at(row - 1).file;
}

void DriverTest::SetUp() {
  // tzset after setenv makes this process's mktime, and the driver running in it, read local
  // stamps in the same zone.
  setenv("TZ", "Asia/Tokyo", 1);
  tzset();
  for (int row = 1; row <= static_cast<int>(release_facts::Payloads().size()); ++row) {
    dir.WriteFile(test_game::FileOf(row), oldBytes);
  }
}

std::string DriverTest::Line(const testing_support::InstalledGame::Value& value) {
  return testing_support::RegeditStringLine(value.first, value.second);
}

void DriverTest::WriteRegistry(const std::vector<std::string>& valueLines, bool keyExists) {
  game.WriteKeyLines(valueLines, keyExists);
}

namespace {
// Answers each question as the test chose and keeps every box.
struct KeepingPresenter : platform::BoxPresenter {
  bool Show(const std::string& caption, const std::string& text, UINT style, bool) override {
    boxes->push_back({caption, text, style});
    return yes;
  }
  bool yes = true;
  std::vector<ShownBox>* boxes = nullptr;
};
}  // namespace

// The presenter is swapped in only for this run by the scoped change. outcome stays empty unless
// RunUpdate returns Reported.
RunResult DriverTest::Run(bool yes) {
  RunResult result;
  KeepingPresenter presenter;
  presenter.yes = yes;
  presenter.boxes = &result.boxes;
  testing_support::ScopedSetupChange presenting(
      [&](platform::Setup* setup) { setup->presenter = &presenter; });
  UpdateReport report;
  if (RunUpdate(&report) == RunOutcome::Reported) result.outcome = StatusName(report.status);
  return result;
}

time_t DriverTest::LastWrite(const std::string& name) const {
  struct stat status {};
  EXPECT_EQ(0, stat(dir.HostPath(name).string().c_str(), &status)) << name;
  return status.st_mtime;
}

// The std::set sorts the lines, so the result does not depend on directory iteration order.
// Nanosecond mtimes let a rewrite with the same bytes and size still show up as a change.
std::string DriverTest::Snapshot() const {
  std::set<std::string> lines;
  for (const auto& entry : fs::recursive_directory_iterator(dir.HostPath(""))) {
    std::ostringstream line;
    line << fs::relative(entry.path(), dir.HostPath("")).string();
    if (entry.is_regular_file()) {
      struct stat status {};
      stat(entry.path().string().c_str(), &status);
      line << " " << status.st_size << " " << status.st_mtim.tv_sec << "."
           << status.st_mtim.tv_nsec;
    }
    lines.insert(line.str());
  }
  std::string all;
  for (const std::string& line : lines) all += line + "\n";
  return all;
}
