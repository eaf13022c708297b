// What a run reports, carried from the step where it stopped: the stderr
// line names that step's file or value, never an earlier one, and a run
// that could not start has an exit code of its own.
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
  // Row 1: the creating open, the writing open, then the stamp's.
  RefuseNthWrite gate(3);
  testing_support::ScopedSetupChange refusing(
      [&](platform::Setup* setup) { setup->writes = &gate; });
  UpdateReport report;
  ASSERT_EQ(Run(&report), RunOutcome::Reported);
  ASSERT_EQ(gate.asked(), 3) << "the stamp's open refused, and nothing asked after it";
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
  RefuseNthWrite gate(3);  // the first file's stamp, as above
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
  RefuseNthWrite gate(3);  // the first file's stamp
  testing_support::ScopedSetupChange refusing(
      [&](platform::Setup* setup) { setup->writes = &gate; });
  UpdateReport report;
  ASSERT_EQ(Run(&report), RunOutcome::Reported);
  EXPECT_EQ(report.step, UpdateStep::Open);
  EXPECT_EQ(linux_program::FailureLine(report), "cannot write " + library + Payloads()[1].joined);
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
