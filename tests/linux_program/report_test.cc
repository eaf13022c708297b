// What a run reports, carried from the step where it stopped: the stderr
// line names that step's file or value, never an earlier one, and a run
// that could not start has an exit code of its own.
#include <sys/stat.h>

#include <cstdio>
#include <functional>
#include <string>

#include "linux_program/run/failure_line.h"
#include "linux_program/run/outcome.h"
#include "platform/setup.h"
#include "tests/seam/seam.h"
#include "tests/support/installed_game.h"
#include "tests/support/layer_setup.h"
#include "tests/support/layer_test.h"
#include "tests/support/release_facts.h"
#include "tests/support/test_game.h"
#include "updater/update_driver.h"

namespace platform_test {
namespace {

using release_facts::LinuxExitCode;
using release_facts::Payloads;

int AnswerYes(HWND, LPCSTR, LPCSTR, UINT style) { return (style & 0xF) == MB_YESNO ? IDYES : IDOK; }

// Refuses the n-th write of the run, as the Linux program's gate refuses
// one while Wine runs: the layer's own open fails, with its reason.
class RefuseNthWrite : public platform::WriteGate {
 public:
  explicit RefuseNthWrite(int nth) : nth_(nth) {}
  bool MayWrite() override { return ++asked_ != nth_; }
  int asked() const { return asked_; }

 private:
  const int nth_;
  int asked_ = 0;
};

// The gate's asks in the first row: the creating open, the writing open,
// the write, then the stamp's open.
constexpr int kFirstStampOpen = 4;

class ReportTest : public LayerTest {
 protected:
  RunOutcome Run(UpdateReport* report) {
    seam::Replace("MessageBoxA", &AnswerYes);
    return RunUpdate(report);
  }

  testing_support::InstalledGame game_;
};

// The first file is written, but its time cannot be set (the stamp's open
// fails); the second row's directory ends in half a character, so its
// path cannot be built. The line names the second file and its value.
TEST_F(ReportTest, AFailedJoinAfterAFailedStampNamesTheJoinsFile) {
  const std::string library = game_.LibraryValue().second + "\\\x83";  // a lone lead byte
  game_.WriteKey({{"", game_.PathOf(test_game::kGameDir)}});
  game_.AddBinaryValue(test_game::LibraryValueName(), library);
  RefuseNthWrite gate(kFirstStampOpen);
  testing_support::ScopedSetupChange refusing(
      [&](platform::Setup* setup) { setup->writes = &gate; });
  UpdateReport report;
  ASSERT_EQ(Run(&report), RunOutcome::Reported);
  ASSERT_EQ(gate.asked(), kFirstStampOpen) << "the stamp's open refused, and nothing asked after";
  EXPECT_EQ(report.status, UpdateStatus::WriteFailed);
  EXPECT_EQ(report.step, UpdateStep::Join);
  EXPECT_EQ(report.row, 1);
  const std::string line = linux_program::FailureLine(report);
  EXPECT_EQ(line.find(Payloads()[0].file), std::string::npos) << line;
  EXPECT_EQ(line.rfind("cannot write " + Payloads()[1].joined + ": ", 0), 0u) << line;
  EXPECT_NE(
      line.find("the value \"" + Payloads()[1].value + "\" (" + game_.LibraryValue().second + "\\"),
      std::string::npos)
      << line;
}

// A file that cannot be created after an earlier failure elsewhere: the
// line names the file and the reason of its own open.
TEST_F(ReportTest, AFailedOpenNamesItsOwnFileAndReason) {
  game_.WriteKey({{"", game_.PathOf(test_game::kGameDir)},
                  {test_game::LibraryValueName(), game_.PathOf("Gone")}});
  RefuseNthWrite gate(kFirstStampOpen);
  testing_support::ScopedSetupChange refusing(
      [&](platform::Setup* setup) { setup->writes = &gate; });
  UpdateReport report;
  ASSERT_EQ(Run(&report), RunOutcome::Reported);
  EXPECT_EQ(report.step, UpdateStep::Open);
  EXPECT_EQ(report.row, 1);
  const std::string path = game_.Root() + "\\Gone" + Payloads()[1].joined;
  EXPECT_EQ(linux_program::FailureLine(report),
            "cannot write " + path + " (" + game_.dir.HostPath("Gone").string() + "/" +
                Payloads()[1].file + "): No such file or directory");
}

// A path too long to open fails before any platform call: its line has no
// reason, least of all the stamp's of the file before.
TEST_F(ReportTest, AnOpenRefusedBeforeAnyCallTakesNoEarlierReason) {
  const std::string library = game_.Root() + "\\" + std::string(300, 'd');
  game_.WriteKey(
      {{"", game_.PathOf(test_game::kGameDir)}, {test_game::LibraryValueName(), library}});
  RefuseNthWrite gate(kFirstStampOpen);
  testing_support::ScopedSetupChange refusing(
      [&](platform::Setup* setup) { setup->writes = &gate; });
  UpdateReport report;
  ASSERT_EQ(Run(&report), RunOutcome::Reported);
  EXPECT_EQ(report.step, UpdateStep::Open);
  EXPECT_EQ(linux_program::FailureLine(report), "cannot write " + library + Payloads()[1].joined);
}

// ソフト in code page 932 (ソ ends in 0x5C) and in UTF-8.
#define SOFT_CP932 "\x83\x5C\x83t\x83g"
#define SOFT_UTF8 "\xE3\x82\xBD\xE3\x83\x95\xE3\x83\x88"

// Done once, at the run's first search: that of the first file's write,
// right after its creating open.
std::function<void()> g_beforeFirstSearch;

HANDLE WINAPI SearchAfter(LPCSTR path, LPWIN32_FIND_DATAA data) {
  if (g_beforeFirstSearch) {
    g_beforeFirstSearch();
    g_beforeFirstSearch = nullptr;
  }
  return seam::Real("FindFirstFileA", &FindFirstFileA)(path, data);
}

// The first file made, then its write fails where the host says no: the
// line names the file with the reason of the very call that failed.
TEST_F(ReportTest, AFailedWriteNamesTheReasonOfTheCallThatFailed) {
  game_.WriteKey({game_.GameValue(), game_.LibraryValue()});
  const std::string path = game_.GameValue().second + Payloads()[0].joined;
  const std::string host = game_.dir.HostPath(test_game::FileOf(1)).string();
  struct Case {
    const char* label;
    std::function<void()> beforeSearch;
    int refusedAsk;  // the gate's ask refused; 0: none
    const char* reason;
  } cases[] = {
      {"the file gone before its search", [&] { std::remove(host.c_str()); }, 0,
       "No such file or directory"},
      {"the file made read-only before its writing open", [&] { chmod(host.c_str(), 0444); }, 0,
       "Permission denied"},
      // The third ask: the write, after the creating and the writing open.
      {"the write held back", nullptr, kFirstStampOpen - 1, "Device or resource busy"},
  };
  seam::Replace("FindFirstFileA", &SearchAfter);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    g_beforeFirstSearch = c.beforeSearch;
    RefuseNthWrite gate(c.refusedAsk);
    testing_support::ScopedSetupChange refusing(
        [&](platform::Setup* setup) { setup->writes = &gate; });
    UpdateReport report;
    ASSERT_EQ(Run(&report), RunOutcome::Reported);
    EXPECT_EQ(report.step, UpdateStep::Write);
    EXPECT_EQ(report.row, 0);
    EXPECT_EQ(linux_program::FailureLine(report),
              "cannot write " + path + " (" + host + "): " + c.reason);
    chmod(host.c_str(), 0644);
  }
}

// A report used before holds nothing of that run once a new one is made
// with it: neither after a run that wrote everything, nor after a No.
TEST_F(ReportTest, EachRunStartsFromAFreshReport) {
  UpdateReport report;
  const auto failed = [&] {
    game_.WriteKey({game_.GameValue(), {test_game::LibraryValueName(), game_.PathOf("Gone")}});
    ASSERT_EQ(Run(&report), RunOutcome::Reported);
    ASSERT_EQ(report.step, UpdateStep::Open);
    ASSERT_NE(report.host.error, 0);
    game_.WriteKey({game_.GameValue(), game_.LibraryValue()});
  };
  const auto fresh = [&] {
    EXPECT_EQ(report.status, UpdateStatus::Done);
    EXPECT_EQ(report.step, UpdateStep::None);
    EXPECT_EQ(report.row, -1);
    EXPECT_EQ(report.registry, ERROR_SUCCESS);
    EXPECT_FALSE(report.empty);
    EXPECT_STREQ(report.text, "");
    EXPECT_EQ(report.host.error, 0);
    EXPECT_EQ(report.host.path, "");
    EXPECT_EQ(linux_program::FailureLine(report), "");
  };
  {
    SCOPED_TRACE("a run that wrote everything");
    failed();
    ASSERT_EQ(Run(&report), RunOutcome::Reported);
    fresh();
  }
  {
    SCOPED_TRACE("a run answered No");
    failed();
    seam::Replace(
        "MessageBoxA", +[](HWND, LPCSTR, LPCSTR, UINT) { return IDNO; });
    ASSERT_EQ(RunUpdate(&report), RunOutcome::AnsweredNo);
    fresh();
  }
}

// A path in Japanese is read out in the terminal's UTF-8, the host's path
// as the host names it; a byte that is no character shows as U+FFFD.
TEST_F(ReportTest, AFailureLineReadsJapanesePathsAsText) {
  struct Case {
    const char* label;
    std::string library;  // the "DLL" value, code page 932
    std::string line;
  } cases[] = {
      {"a directory that is not there", game_.Root() + "\\" SOFT_CP932,
       "cannot write " + game_.Root() + "\\" SOFT_UTF8 + Payloads()[1].joined + " (" +
           game_.dir.HostPath(SOFT_UTF8).string() + "/" + Payloads()[1].file +
           "): No such file or directory"},
      {"a value ending in a lone lead byte", game_.Root() + "\\" SOFT_CP932 "\x83",
       "cannot write " + Payloads()[1].joined + ": no path could be built from the value \"" +
           Payloads()[1].value + "\" (" + game_.Root() + "\\" SOFT_UTF8 "\xEF\xBF\xBD)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    game_.WriteKey({{"", game_.PathOf(test_game::kGameDir)}});
    game_.AddBinaryValue(test_game::LibraryValueName(), c.library);
    UpdateReport report;
    ASSERT_EQ(Run(&report), RunOutcome::Reported);
    EXPECT_EQ(report.row, 1);
    EXPECT_EQ(linux_program::FailureLine(report), c.line);
  }
}

// Every outcome against the release's exit codes: a run whose objects
// could not be made asked nothing, which is not a No.
TEST_F(ReportTest, EachOutcomeHasTheReleasesExitCode) {
  struct Case {
    RunOutcome outcome;
    UpdateStatus status;
    const char* code;
  } cases[] = {
      {RunOutcome::Reported, UpdateStatus::Done, "done"},
      {RunOutcome::Reported, UpdateStatus::NotInstalled, "not_installed"},
      {RunOutcome::Reported, UpdateStatus::WriteFailed, "write_failed"},
      {RunOutcome::Reported, UpdateStatus::PackageBroken, "package_broken"},
      {RunOutcome::AnsweredNo, UpdateStatus::Done, "answered_no"},
      {RunOutcome::NotStarted, UpdateStatus::Done, "not_started"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(linux_program::ExitCodeFor(c.outcome, c.status), LinuxExitCode(c.code));
  }
  seam::Fail("new");
  UpdateReport report;
  EXPECT_EQ(Run(&report), RunOutcome::NotStarted);
  EXPECT_EQ(seam::Calls("MessageBoxA"), 0) << "nothing asked";
  EXPECT_NE(LinuxExitCode("not_started"), LinuxExitCode("answered_no"));
}

}  // namespace
}  // namespace platform_test
