// The update driver from end to end, in process: every outcome of the run,
// with the platform's faults injected where it would not fail by itself.
#include <filesystem>

#include "tests/seam/seam.h"
#include "tests/support/code_page.h"
#include "tests/support/handle_count.h"
#include "tests/support/regedit_lines.h"
#include "tests/support/release_facts.h"
#include "tests/support/test_game.h"
#include "tests/updater/driver_fixture.h"
#include "tests/updater/run_table.h"

namespace {

namespace fs = std::filesystem;
using seam::Calls;
using seam::Fail;
using seam::Hits;
using seam::Repeat;
using test_game::kGameDir;
using test_game::kLibraryDir;
using testing_support::RegeditBytesLine;
using testing_support::RegeditStringLine;
using testing_support::ToCp932;

// The three rows' files in the test game's layout: the script, then the first and the second
// library.
const std::string kScript = test_game::FileOf(1);
const std::string kFirstLibrary = test_game::FileOf(2);
const std::string kSecondLibrary = test_game::FileOf(3);

// Row 1 to 3's last-write time as the release states it.
time_t Stamp(int row) {
  // row counts from 1. The release's local date and time become UTC seconds through the Asia/Tokyo
  // zone that DriverTest::SetUp set.
  const release_facts::Payload& p = release_facts::Payloads().at(row - 1);
  return LocalStampToUtc(p.year, p.month, p.day, p.hour, p.minute, p.second);
}

// handlesBefore is taken after DriverTest::SetUp has written its files. TearDown fails the test if
// any handle opened during the test is still open.
class DriverRunTest : public DriverTest {
 protected:
  void SetUp() override {
    DriverTest::SetUp();
    handlesBefore = testing_support::OpenHandles();
  }
  void TearDown() override {
    EXPECT_EQ(handlesBefore, testing_support::OpenHandles()) << "a handle outlived the run";
    DriverTest::TearDown();
  }

  // Checks the confirmation box and the one outcome box that follows it.
  void ExpectBoxes(const RunResult& run, const char* outcome) {
    // Every reported run shows exactly two boxes, confirmation and outcome. Captions and texts are
    // compared in code page 932, as MessageBoxA was handed them.
    const release_facts::Box& confirm = release_facts::BoxNamed("confirm");
    const release_facts::Box& expected = release_facts::BoxNamed(outcome);
    EXPECT_EQ(std::optional<std::string>(outcome), run.outcome);
    ASSERT_EQ(2u, run.boxes.size());
    EXPECT_EQ(ToCp932(release_facts::Caption()), run.boxes[0].caption);
    EXPECT_EQ(ToCp932(confirm.text), run.boxes[0].text);
    EXPECT_EQ(confirm.style, run.boxes[0].style);
    EXPECT_EQ(ToCp932(release_facts::Caption()), run.boxes[1].caption);
    EXPECT_EQ(ToCp932(expected.text), run.boxes[1].text);
    EXPECT_EQ(expected.style, run.boxes[1].style);
  }
  void ExpectWrittenAndStamped(const std::string& name, int row) {
    EXPECT_EQ(TestPayload(row), Game(name)) << name;
    EXPECT_EQ(Stamp(row), LastWrite(name)) << name;
  }
  void ExpectUntouched(const std::string& name) { EXPECT_EQ(oldBytes, Game(name)) << name; }

  // Runs with fault's nth occurrence failed (once), then checks the run
  // against what the run table says that leads to: no box and nothing
  // touched; or the outcome's box, the rows before the one the run ends in
  // written and stamped (the table's unstamped ones bear the time of
  // writing), that row's file as its failed step leaves it, the rest
  // untouched.
  void RunFailingAsTheTableSays(const char* fault, int nth) {
    // targets holds each row's full path in row order. From it run_table::Steps builds the step
    // list in which the fault's nth occurrence is located.
    const int rows = static_cast<int>(release_facts::Payloads().size());
    std::vector<std::string> targets;
    for (int row = 1; row <= rows; ++row) targets.push_back(game.PathOf(test_game::FileOf(row)));
    const run_table::Expectation expected =
        run_table::Expect(run_table::Steps(targets), fault, nth, Repeat::Once);
    // The snapshot is taken before the fault scope opens, so a quiet run can be compared against
    // the whole directory as it was.
    const std::string before = Snapshot();
    seam::Scope faults;
    Fail(fault, nth);
    // Taken before Run, so a row whose time was left unset must show a last-write time at or after
    // this moment.
    const time_t started = time(nullptr);
    const RunResult run = Run();
    EXPECT_EQ(1, Hits(fault));
    if (expected.quiet) {
      EXPECT_EQ(std::nullopt, run.outcome);
      EXPECT_TRUE(run.boxes.empty());
      EXPECT_EQ(before, Snapshot());
      return;
    }
    ExpectBoxes(run, StatusName(expected.status));
    for (int row = 1; row <= rows; ++row) {
      const std::string name = test_game::FileOf(row);
      // Rows after endRow were never reached. endRow itself is left untouched when its failed step
      // comes before the file is opened.
      if (row > expected.endRow ||
          (row == expected.endRow && expected.endEffect == run_table::Effect::EndsUntouched)) {
        ExpectUntouched(name);
      } else if (row == expected.endRow) {
        // Emptied by its opening; a short write leaves the first half.
        const testing_support::Bytes payload = TestPayload(row);
        // The table's short write keeps half the payload, so a 10-byte payload would keep 5 bytes;
        // any other failing step leaves the file empty from its opening.
        const size_t kept = std::string(fault) == "WriteFile.short" ? payload.size() / 2 : 0;
        EXPECT_EQ(testing_support::Bytes(payload.begin(), payload.begin() + kept), Game(name))
            << name;
      } else if (expected.unstamped.count(row) != 0) {
        EXPECT_EQ(TestPayload(row), Game(name)) << name;
        EXPECT_GE(LastWrite(name), started) << name;  // the moment of writing
      } else {
        ExpectWrittenAndStamped(name, row);
      }
    }
  }

  int handlesBefore = 0;
};

// A second run over files already updated shows the same done and the same bytes and stamps, so
// updating twice changes nothing more.
TEST_F(DriverRunTest, AllRowsDoneAndASecondRunAgrees) {
  WriteRegistry({gameValue, libraryValue});
  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE(run);
    ExpectBoxes(Run(), "done");
    ExpectWrittenAndStamped(kScript, 1);
    ExpectWrittenAndStamped(kFirstLibrary, 2);
    ExpectWrittenAndStamped(kSecondLibrary, 3);
  }
}

// The key is opened, queried and closed twice, and FindResourceA is called three times, once for
// each row.
TEST_F(DriverRunTest, ReadsTheKeyTwiceWithFullAccess) {
  WriteRegistry({gameValue, libraryValue});
  seam::Scope faults;
  ExpectBoxes(Run(), "done");
  EXPECT_EQ(2, Calls("RegOpenKeyExA"));
  EXPECT_EQ(2, Calls("RegQueryValueExA"));
  EXPECT_EQ(2, Calls("RegCloseKey"));
  EXPECT_EQ(3, Calls("FindResourceA"));
}

// Answering No shows only the confirmation, never opens the key and leaves the directory
// identical.
TEST_F(DriverRunTest, NoTouchesNothing) {
  WriteRegistry({gameValue, libraryValue});
  const std::string before = Snapshot();
  seam::Scope faults;
  const RunResult run = Run(false);
  EXPECT_EQ(std::nullopt, run.outcome);
  ASSERT_EQ(1u, run.boxes.size());
  EXPECT_EQ(ToCp932(release_facts::BoxNamed("confirm").text), run.boxes[0].text);
  EXPECT_EQ(0, Calls("RegOpenKeyExA"));
  EXPECT_EQ(before, Snapshot());
}

// When MessageBoxA fails, no box is kept, and the run goes on as if No were answered: no key
// access and no change.
TEST_F(DriverRunTest, ABoxThatCannotBeShownCountsAsNo) {
  WriteRegistry({gameValue, libraryValue});
  const std::string before = Snapshot();
  seam::Scope faults;
  Fail("MessageBoxA");
  const RunResult run = Run();
  EXPECT_EQ(1, Hits("MessageBoxA"));
  EXPECT_EQ(std::nullopt, run.outcome);
  EXPECT_TRUE(run.boxes.empty());
  EXPECT_EQ(0, Calls("RegOpenKeyExA"));
  EXPECT_EQ(before, Snapshot());
}

// No key gives not_installed before any payload is looked up, and nothing in the directory
// changes.
TEST_F(DriverRunTest, KeyMissing) {
  WriteRegistry({}, false);
  const std::string before = Snapshot();
  seam::Scope faults;
  ExpectBoxes(Run(), "not_installed");
  EXPECT_EQ(before, Snapshot());
  EXPECT_EQ(0, Calls("FindResourceA"));  // the key is opened before the first payload
}

// Each row's failing step: the outcome, and what the three targets hold
// afterwards, as the run table has it.
TEST_F(DriverRunTest, FailureTable) {
  // fault names the call to fail and nth the occurrence that fails, once. Each case rewrites the
  // registry and the old bytes so that it starts from the same files as the others.
  const struct {
    const char* what;
    const char* fault;
    int nth;
  } cases[] = {
      {"payload 102 missing", "FindResourceA", 1},
      {"payload 103 missing", "FindResourceA", 2},
      {"payload 104 empty", "SizeofResource", 3},
      {"payload cannot be copied", "GlobalAlloc", 1},
      {"script cannot be opened", "CreateFileA", 1},
      {"first library write fails", "WriteFile", 2},
      {"second library write falls short", "WriteFile.short", 3},
      {"key gone before row 2", "RegOpenKeyExA", 2},
      {"default value unreadable", "RegQueryValueExA", 1},
      {"DLL value unreadable", "RegQueryValueExA", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WriteRegistry({gameValue, libraryValue});
    for (const std::string& name : {kScript, kFirstLibrary, kSecondLibrary})
      dir.WriteFile(name, oldBytes);
    RunFailingAsTheTableSays(c.fault, c.nth);
  }
}

// Each of these faults still lets the run report. What each row then holds is taken from the run
// table.
TEST_F(DriverRunTest, UnsetTimesAndUnresizableBlocksDoNotStopTheRun) {
  const struct {
    const char* what;
    const char* fault;
    int nth;
  } cases[] = {
      {"script's time cannot be set", "SetFileTime", 1},
      {"script's block cannot shrink", "GlobalReAlloc", 1},
      // The first library's payload is 10 bytes: its block cannot grow to
      // take the stamp, so its time is left alone and nothing is written
      // past the block.
      {"short payload's block cannot grow", "GlobalReAlloc", 2},
      {"key cannot be closed", "RegCloseKey", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WriteRegistry({gameValue, libraryValue});
    RunFailingAsTheTableSays(c.fault, c.nth);
  }
}

// nth 1 and 2 fail the first and the second object construction. The run table decides what each
// leaves.
TEST_F(DriverRunTest, ObjectsThatCannotBeMadeEndTheRunQuietly) {
  WriteRegistry({gameValue, libraryValue});
  for (int nth : {1, 2}) {
    SCOPED_TRACE(nth);
    RunFailingAsTheTableSays("new", nth);
  }
}

// With the script read-only the run reports write_failed before any library is touched. Once owner
// write is restored and the library directory removed, the script is written and stamped, and the
// run does not recreate the directory.
TEST_F(DriverRunTest, ReadOnlyScriptAndMissingLibraryDirectory) {
  WriteRegistry({gameValue, libraryValue});
  fs::permissions(dir.HostPath(kScript),
                  fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  ExpectBoxes(Run(), "write_failed");
  ExpectUntouched(kScript);
  ExpectUntouched(kFirstLibrary);
  fs::permissions(dir.HostPath(kScript), fs::perms::owner_write, fs::perm_options::add);

  fs::remove_all(dir.HostPath(kLibraryDir));
  ExpectBoxes(Run(), "write_failed");
  ExpectWrittenAndStamped(kScript, 1);
  EXPECT_FALSE(fs::exists(dir.HostPath(kLibraryDir)));
}

// Each case removes its own expected targets first, so ExpectWrittenAndStamped proves that this
// run created them.
TEST_F(DriverRunTest, WhereTheDirectoryValuesLeadTheFiles) {
  // Created on disk so that the case naming it can find the directory; its label has the last
  // character's trail byte as 0x5C, so that byte must not be taken for a separator.
  const char kSo[] = u8"ゲームソ";
  fs::create_directories(dir.HostPath(kSo));
  const auto [libraryName, library] = game.LibraryValue();
  const std::string gameDirectory = game.PathOf(kGameDir);
  const struct {
    const char* what;
    std::vector<std::string> values;
    std::string script;
    std::string first;
    std::string second;
  } cases[] = {
      {"no DLL value: libraries beside the script",
       {gameValue},
       kScript,
       InDir(kGameDir, 2),
       InDir(kGameDir, 3)},
      {"DLL value with a trailing backslash",
       {gameValue, RegeditStringLine(libraryName, library + "\\")},
       kScript,
       kFirstLibrary,
       kSecondLibrary},
      {"game directory without a trailing backslash",
       {RegeditStringLine("", gameDirectory), libraryValue},
       kScript,
       kFirstLibrary,
       kSecondLibrary},
      {"last character's trail byte is 0x5C",
       {RegeditStringLine("", game.PathOf(kSo)), libraryValue},
       InDir(kSo, 1),
       kFirstLibrary,
       kSecondLibrary},
      {"value stored without a terminator",
       {RegeditBytesLine("", gameDirectory + "\\", REG_SZ), libraryValue},
       kScript,
       kFirstLibrary,
       kSecondLibrary},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (const std::string& name : {c.script, c.first, c.second}) fs::remove(dir.HostPath(name));
    WriteRegistry(c.values);
    ExpectBoxes(Run(), "done");
    ExpectWrittenAndStamped(c.script, 1);
    ExpectWrittenAndStamped(c.first, 2);
    ExpectWrittenAndStamped(c.second, 3);
  }
  // The game directory and the file name were never joined without a separator.
  EXPECT_FALSE(fs::exists(dir.HostPath(kGameDir + release_facts::Payloads()[0].file)));
}

TEST_F(DriverRunTest, ValuesThatNameNoDirectory) {
  // A directory name of 1100 bytes makes the default value longer than the buffer it is read into.
  const std::string tooLarge = RegeditStringLine("", game.PathOf(std::string(1100, 'x')));
  const struct {
    const char* what;
    std::vector<std::string> values;
    bool scriptWritten;  // and so the game is installed: what fails is writing
  } cases[] = {
      {"empty default value", {RegeditStringLine("", ""), libraryValue}, false},
      {"no default value", {libraryValue}, false},
      {"default value larger than the buffer", {tooLarge, libraryValue}, false},
      {"empty DLL value", {gameValue, RegeditStringLine(test_game::LibraryValueName(), "")}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (const std::string& name : {kScript, kFirstLibrary, kSecondLibrary})
      dir.WriteFile(name, oldBytes);
    WriteRegistry(c.values);
    const std::string before = Snapshot();
    // Only the empty DLL value gets the script written and then fails on the libraries. The other
    // cases give not_installed, with the directory unchanged.
    ExpectBoxes(Run(), c.scriptWritten ? "write_failed" : "not_installed");
    if (c.scriptWritten) {
      ExpectWrittenAndStamped(kScript, 1);
    } else {
      EXPECT_EQ(before, Snapshot());
    }
    ExpectUntouched(kFirstLibrary);
    ExpectUntouched(kSecondLibrary);
  }
}

TEST_F(DriverRunTest, PathsTooLongAreRefused) {
  // 250 bytes of directory: the script's path is 260 bytes or more.
  const std::string longName(250, 'L');
  fs::create_directories(dir.HostPath(longName));
  const struct {
    const char* what;
    std::string value;
  } cases[] = {
      {"path of 260 bytes or more", RegeditStringLine("", game.PathOf(longName) + "\\")},
      {"path beyond the 1024-byte buffer",
       RegeditStringLine("", game.PathOf(std::string(1015, 'M')))},
  };
  // Both lengths end in write_failed before anything on disk is created or changed.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WriteRegistry({c.value, libraryValue});
    const std::string before = Snapshot();
    ExpectBoxes(Run(), "write_failed");
    EXPECT_EQ(before, Snapshot());
  }
}

}  // namespace
