#include "tests/updater/driver_fixture.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "tests/support/release_facts.h"
#include "updater/update_driver.h"

namespace fs = std::filesystem;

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

std::string InDir(const std::string& directory, int row) {
  return directory + "/" + release_facts::Payloads().at(row - 1).file;
}

void DriverTest::SetUp() {
  setenv("TZ", "Asia/Tokyo", 1);
  tzset();
  dir.WriteFile(InDir("Game", 1), oldBytes);
  dir.WriteFile(InDir("Game/DLL", 2), oldBytes);
  dir.WriteFile(InDir("Game/DLL", 3), oldBytes);
}

void DriverTest::WriteRegistry(const std::vector<std::string>& valueLines, bool keyExists) {
  game.WriteKeyLines(valueLines, keyExists);
}

namespace {
std::vector<ShownBox> ParseBoxes(const std::string& output) {
  std::vector<ShownBox> boxes;
  const std::string open = "[MessageBox] caption=";
  const std::string close = "\n[/MessageBox]";
  for (size_t at = output.find(open); at != std::string::npos; at = output.find(open, at + 1)) {
    ShownBox box;
    const size_t styleAt = output.find(" style=0x", at);
    const size_t lineEnd = output.find('\n', styleAt);
    const size_t end = output.find(close, lineEnd);
    if (styleAt == std::string::npos || lineEnd == std::string::npos || end == std::string::npos) {
      ADD_FAILURE() << "unreadable box in:\n" << output;
      break;
    }
    box.caption = output.substr(at + open.size(), styleAt - at - open.size());
    box.style = static_cast<unsigned>(
        std::stoul(output.substr(styleAt + 9, lineEnd - styleAt - 9), nullptr, 16));
    box.text = output.substr(lineEnd + 1, end - lineEnd - 1);
    boxes.push_back(box);
  }
  return boxes;
}
}  // namespace

RunResult DriverTest::Run(const std::string& answers) {
  const fs::path answerFile = dir.HostPath("answers.txt");
  {
    std::ofstream out(answerFile, std::ios::binary | std::ios::trunc);
    out << answers;
  }
  EXPECT_NE(nullptr, std::freopen(answerFile.string().c_str(), "r", stdin));
  testing::internal::CaptureStdout();
  RunResult result;
  UpdateReport report;
  if (RunUpdate(&report) == RunOutcome::Reported) result.outcome = StatusName(report.status);
  std::fflush(stdout);
  result.boxes = ParseBoxes(testing::internal::GetCapturedStdout());
  fs::remove(answerFile);
  return result;
}

time_t DriverTest::LastWrite(const std::string& name) const {
  struct stat status {};
  EXPECT_EQ(0, stat(dir.HostPath(name).string().c_str(), &status)) << name;
  return status.st_mtime;
}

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
