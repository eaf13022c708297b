// The driver's whole run in this process, natively and under Wine: every
// platform call it makes, in order, against the run table written from the
// design (run_table.h); then the same run with each failable call failed at
// each of its invocations, once and from then on, each case checked against
// what that table says the failure must lead to.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "tests/seam/seam.h"
#include "tests/support/ansi_code_page.h"
#include "tests/support/code_page.h"
#include "tests/support/installed_game.h"
#include "tests/support/release_facts.h"
#include "tests/support/test_game.h"
#include "tests/updater/expected.h"
#include "tests/updater/run_table.h"
#include "updater/target_path.h"
#include "updater/update_driver.h"

namespace {

namespace fs = std::filesystem;
using testing_support::Bytes;

using run_table::Effect;
using run_table::Expectation;
using run_table::Step;
using Status = UpdateStatus;

struct Row {
  std::string file;  // under the root, '/'-separated: the test game's (test_game.h)
};
// The release's rows, in the directories the test's key names.
const std::vector<Row>& Rows() {
  static const std::vector<Row> rows = [] {
    std::vector<Row> made;
    for (int row = 1; row <= static_cast<int>(release_facts::Payloads().size()); ++row) {
      made.push_back({test_game::FileOf(row)});
    }
    return made;
  }();
  return rows;
}

// The run table of a run that writes to the key's directories in game.
std::vector<Step> RunSteps(const testing_support::InstalledGame& game) {
  std::vector<std::string> targets;
  for (const Row& row : Rows()) targets.push_back(game.PathOf(row.file));
  return run_table::Steps(targets);
}

struct ShownBox {
  bool ownerless;
  std::string text;
  std::string caption;
  UINT style;
};
std::vector<ShownBox> g_boxes;

int WINAPI AnswerYes(HWND owner, LPCSTR text, LPCSTR caption, UINT style) {
  g_boxes.push_back({owner == nullptr, text, caption, style});
  return IDYES;
}

class WholeRunTest : public testing::Test {
 protected:
  void SetUp() override {
    root = game.Root();
    fs::create_directories(dir.HostPath("Other"));
    dir.WriteFile("Other/keep.bin", Bytes{'k'});
    game.WriteKey({game.GameValue(), game.LibraryValue()});
  }
  void TearDown() override {
    seam::Reset();
    game.RemoveKey();
  }

  void PutOldFiles() {
    for (const Row& row : Rows()) dir.WriteFile(row.file, old);
  }
  // Runs the driver with its boxes answered Yes; the seam counts as it goes.
  // The status the driver returned, none when it did nothing.
  static std::optional<Status> Run() {
    g_boxes.clear();
    seam::Replace("MessageBoxA", &AnswerYes);
    UpdateReport report;
    if (RunUpdate(&report) != RunOutcome::Reported) return std::nullopt;
    return report.status;
  }
  uint64_t LastWriteTicks(const Row& row) {
    const std::string path = game.PathOf(row.file);
    HANDLE file = seam::Real("CreateFileA", &CreateFileA)(
        path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    FILETIME time = {};
    seam::Real("GetFileTime", &GetFileTime)(file, nullptr, nullptr, &time);
    seam::Real("CloseHandle", &CloseHandle)(file);
    return (uint64_t{time.dwHighDateTime} << 32) | time.dwLowDateTime;
  }
  // Everything under the scratch directory but the three targets.
  std::map<std::string, std::string> Others() const {
    std::set<std::string> targets;
    for (const Row& row : Rows()) targets.insert(fs::path(row.file).generic_string());
    std::map<std::string, std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(dir.HostPath(""))) {
      const std::string name = fs::relative(entry.path(), dir.HostPath("")).generic_string();
      if (targets.count(name) != 0) continue;
      found[name] = entry.is_regular_file()
                        ? std::to_string(entry.file_size()) + "@" +
                              std::to_string(entry.last_write_time().time_since_epoch().count())
                        : "dir";
    }
    return found;
  }

  testing_support::InstalledGame game;
  const testing_support::ScratchDir& dir = game.dir;
  std::string root;
  const Bytes old{'o', 'l', 'd'};
};

TEST_F(WholeRunTest, CallsInTheDesignedOrder) {
  PutOldFiles();
  seam::Scope scope;
  seam::StartRecording();
  EXPECT_EQ(std::optional<Status>(Status::Done), Run());
  std::vector<std::string> recorded;
  for (const std::string& call : seam::StopRecording()) {
    // Path building is ours.
    if (call.rfind("lstr", 0) != 0 && call.rfind("IsDBCSLeadByte", 0) != 0) {
      recorded.push_back(call);
    }
  }
  std::vector<std::string> expected;
  for (const Step& step : RunSteps(game)) {
    if (!step.call.empty()) expected.push_back(step.call);
  }
  EXPECT_EQ(expected, recorded);
  ASSERT_EQ(2u, g_boxes.size());
  for (int r = 1; r <= 3; ++r) {
    EXPECT_EQ(TestPayload(r), dir.ReadFile(Rows()[r - 1].file));
    EXPECT_EQ(StampUtcTicks(r), LastWriteTicks(Rows()[r - 1]));
  }
}

const char* OutcomeText(Status status) { return BoxFor(status).text.c_str(); }
UINT OutcomeStyle(Status status) { return BoxFor(status).style; }

bool IsPrefix(const Bytes& part, const Bytes& whole) {
  return part.size() <= whole.size() && std::equal(part.begin(), part.end(), whole.begin());
}

TEST_F(WholeRunTest, EveryFailureOfEveryCall) {
  const std::vector<Step> steps = RunSteps(game);
  for (const std::string& name : run_table::FaultNames()) {
    const int occurrences = run_table::Occurrences(steps, name);
    {
      PutOldFiles();
      seam::Scope scope;
      Run();
      ASSERT_EQ(occurrences, seam::Calls(name.c_str())) << name << ": the table is not the run";
    }
    for (int nth = 1; nth <= occurrences; ++nth) {
      for (seam::Repeat repeat : {seam::Repeat::Once, seam::Repeat::FromThenOn}) {
        SCOPED_TRACE(name + " #" + std::to_string(nth) +
                     (repeat == seam::Repeat::Once ? " once" : " from then on"));
        const Expectation expected = run_table::Expect(steps, name, nth, repeat);
        PutOldFiles();
        const auto othersBefore = Others();
        seam::Scope scope;
        seam::Fail(name.c_str(), nth, repeat);
        const std::optional<Status> returned = Run();
        EXPECT_EQ(expected.quiet ? std::nullopt : std::optional<Status>(expected.status), returned);
        EXPECT_GE(seam::Hits(name.c_str()), 1);
        // The boxes: none when the run ends quietly; else the confirmation
        // and one outcome box (which itself may be the call that fails).
        if (expected.quiet) {
          EXPECT_TRUE(g_boxes.empty());
        } else {
          EXPECT_EQ(2, seam::Calls("MessageBoxA"));
          const size_t shown = name == "MessageBoxA" ? 1 : 2;
          ASSERT_EQ(shown, g_boxes.size());
          if (shown == 2) {
            EXPECT_EQ(testing_support::ToCp932(OutcomeText(expected.status)), g_boxes[1].text);
            EXPECT_EQ(OutcomeStyle(expected.status), g_boxes[1].style);
            EXPECT_EQ(testing_support::ToCp932(release_facts::Caption()), g_boxes[1].caption);
            EXPECT_TRUE(g_boxes[1].ownerless);
          }
        }
        for (int r = 1; r <= 3; ++r) {
          SCOPED_TRACE("row " + std::to_string(r));
          const Bytes now = dir.ReadFile(Rows()[r - 1].file);
          if (expected.quiet || r > expected.endRow ||
              (r == expected.endRow && expected.endEffect == Effect::EndsUntouched)) {
            EXPECT_EQ(old, now);
          } else if (r == expected.endRow) {
            EXPECT_TRUE(IsPrefix(now, TestPayload(r)) && now != TestPayload(r));
          } else {
            EXPECT_EQ(TestPayload(r), now);
            EXPECT_EQ(expected.unstamped.count(r) == 0,
                      StampUtcTicks(r) == LastWriteTicks(Rows()[r - 1]));
          }
        }
        EXPECT_EQ(othersBefore, Others());
        EXPECT_EQ(0, seam::LiveHandles()) << "a file, search, key or memory object left open";
        EXPECT_EQ(0, seam::LiveObjects()) << "a toolkit object left alive";
      }
    }
  }
}

}  // namespace

// The join of directory and file name at every byte, by the ANSI code page
// the run is in. Before the directory's last backslash, a lead byte makes
// that backslash its trail byte, so the directory does not end with a
// separator and one is put in. At the directory's very end, a lead byte has
// no trail byte: whatever the join appended would become one, so it refuses.
TEST(JoinEdges, EveryByteBeforeTheLastBackslashAndAtTheEnd) {
  for (int value = 1; value <= 0xFF; ++value) {
    bool known = false;
    const bool lead = ansi_code_page::IsLeadByte(static_cast<unsigned char>(value), &known);
    if (!known) GTEST_SKIP() << "no lead-byte table for code page " << ansi_code_page::Current();
    SCOPED_TRACE(testing::Message()
                 << "code page " << ansi_code_page::Current() << ", byte " << std::hex << value);
    const char byte = static_cast<char>(value);
    const std::string directory = std::string("C:\\G") + byte + "\\";
    char path[64];
    ASSERT_TRUE(BuildTargetPath(directory.c_str(), "PLOVIK.vqs", path, sizeof path));
    EXPECT_EQ(directory + (lead ? "\\" : "") + "PLOVIK.vqs", path);

    const std::string ending = std::string("C:\\G") + byte;
    for (const char* name : {"PLOVIK.vqs", "\\Brisel2.dll"}) {
      std::memset(path, 'Z', sizeof path);
      const bool joined = BuildTargetPath(ending.c_str(), name, path, sizeof path);
      EXPECT_EQ(!lead, joined) << name;
      const bool separator = name[0] != '\\' && byte != '\\';
      EXPECT_EQ(lead ? "" : ending + (separator ? "\\" : "") + name, std::string(path)) << name;
    }
  }
}

// Directory values that end exactly at the 1024-byte value buffer, or one
// byte past it: none may be written past, none may name a file.
TEST_F(WholeRunTest, ValuesAtTheBufferEdge) {
  const std::string full(1023, 'x');  // with its terminator: exactly the buffer
  const struct {
    const char* what;
    std::string text;    // a string value, with its terminator
    std::string binary;  // a value without terminator, when text is empty
    Status status;
  } cases[] = {
      {"string filling the buffer", root + "\\" + full.substr(root.size() + 1), "",
       Status::WriteFailed},
      {"string one byte too long", root + "\\" + full.substr(root.size()), "",
       Status::NotInstalled},
      {"unterminated bytes filling the buffer", "", root + "\\" + full.substr(root.size()),
       Status::WriteFailed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.binary.empty()) {
      game.WriteKey({{"", c.text}, game.LibraryValue()});
    } else {
      game.WriteKey({game.LibraryValue()});
      game.AddBinaryValue("", c.binary);
    }
    PutOldFiles();
    const auto before = Others();
    seam::Scope scope;
    EXPECT_EQ(std::optional<Status>(c.status), Run());
    ASSERT_EQ(2u, g_boxes.size());
    EXPECT_EQ(testing_support::ToCp932(OutcomeText(c.status)), g_boxes[1].text);
    for (const Row& row : Rows()) EXPECT_EQ(old, dir.ReadFile(row.file));
    EXPECT_EQ(before, Others());
    EXPECT_EQ(0, seam::LiveHandles());
  }
}

namespace {

// A whole file through the platform, by its Win32 path; empty when absent.
Bytes ReadByWin32Path(const std::string& path) {
  HANDLE file = seam::Real("CreateFileA", &CreateFileA)(path.c_str(), GENERIC_READ, FILE_SHARE_READ,
                                                        nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return {};
  Bytes bytes(seam::Real("GetFileSize", &GetFileSize)(file, nullptr));
  DWORD done = 0;
  seam::Real("ReadFile", &ReadFile)(file, bytes.data(), static_cast<DWORD>(bytes.size()), &done,
                                    nullptr);
  seam::Real("CloseHandle", &CloseHandle)(file);
  bytes.resize(done);
  return bytes;
}

}  // namespace

// Directory values whose last byte is a lead byte of code page 932, given
// as REG_BINARY so that the program reads exactly these bytes. Where that
// byte is a lead byte (code page 932) the value cannot be joined: its row
// writes nothing, beside the directory or anywhere else, and the run ends
// with WriteFailed. Where it is a letter of its own (1252: é, ƒ), the
// directory of that name is updated like any other.
TEST_F(WholeRunTest, ValuesEndingInALoneLeadByte) {
  bool known = false;
  ansi_code_page::IsLeadByte(0x83, &known);
  if (!known) GTEST_SKIP() << "no lead-byte table for code page " << ansi_code_page::Current();
  const std::string plovik = testing_support::ToCp932("プロビック");
  const std::string library = game.PathOf(test_game::kLibraryDir);
  const struct {
    const char* what;
    std::string game;     // the default value's bytes
    std::string library;  // the library value's bytes
    int refusedRow;       // the row whose directory ends in the lone lead byte
  } cases[] = {
      {"game directory ending in 0xE9 (é in 1252)", root + "\\Caf\xE9", root + "\\Caf\xE9\\DLL", 1},
      {"game directory after a double-byte name", root + "\\" + plovik + "\x83", library, 1},
      {"library directory ending in 0x83 (ƒ in 1252)", game.GameValue().second,
       library + "\\lib\x83", 2},
  };
  for (const auto& c : cases) {
    bool lead = ansi_code_page::IsLeadByte(static_cast<unsigned char>(c.game.back()), &known);
    if (c.refusedRow == 2) {
      lead = ansi_code_page::IsLeadByte(static_cast<unsigned char>(c.library.back()), &known);
    }
    SCOPED_TRACE(testing::Message() << c.what << ", code page " << ansi_code_page::Current());
    const std::string& game = c.game;
    const std::string& library = c.library;
    if (!lead) {  // a name of its own in this code page: the directories exist
      const auto createDirectory = seam::Real("CreateDirectoryA", &CreateDirectoryA);
      createDirectory(game.c_str(), nullptr);
      createDirectory(library.c_str(), nullptr);
    }
    this->game.WriteKey({});
    this->game.AddBinaryValue("", game);
    this->game.AddBinaryValue(test_game::LibraryValueName(), library);
    PutOldFiles();
    const auto before = Others();
    seam::Scope scope;
    const std::optional<Status> returned = Run();
    const int written = lead ? c.refusedRow - 1 : 3;
    ASSERT_EQ(2u, g_boxes.size());
    const Status status = lead ? Status::WriteFailed : Status::Done;
    EXPECT_EQ(std::optional<Status>(status), returned);
    EXPECT_EQ(testing_support::ToCp932(OutcomeText(status)), g_boxes[1].text);
    EXPECT_EQ(OutcomeStyle(status), g_boxes[1].style);
    std::vector<std::string> targets;
    for (int r = 1; r <= 3; ++r) {
      const std::string& directory = test_game::InLibrary(r) ? library : game;
      const std::string separator = directory.back() == '\\' ? "" : "\\";
      targets.push_back(directory + separator + release_facts::Payloads()[r - 1].file);
    }
    for (int r = 1; r <= written; ++r) EXPECT_EQ(TestPayload(r), ReadByWin32Path(targets[r - 1]));
    // Nothing else: the tree outside the written targets is as it was.
    std::map<std::string, std::string> after = Others();
    for (int r = 1; r <= 3; ++r) {
      if (r <= written) continue;
      EXPECT_EQ(old, dir.ReadFile(Rows()[r - 1].file));
    }
    std::vector<std::string> appeared;
    for (const auto& [name, what] : after) {
      if (before.count(name) == 0 && what != "dir") appeared.push_back(name);
    }
    for (const auto& [name, what] : before) {
      if (what != "dir") {
        EXPECT_EQ(what, after[name]) << name;
      }
    }
    // The written targets that are not among the usual three are new files.
    size_t outside = 0;
    for (int r = 1; r <= written; ++r) {
      outside += targets[r - 1] != this->game.PathOf(Rows()[r - 1].file);
    }
    EXPECT_EQ(outside, appeared.size()) << (appeared.empty() ? "" : appeared[0]);
    EXPECT_EQ(0, seam::LiveHandles());
    EXPECT_EQ(0, seam::LiveObjects());
  }
}

// Found by the whole-run fuzzer: a path whose text reaches MAX_PATH bytes
// is refused even where ".." would shorten it to a file that can be
// written, as Windows' ANSI calls refuse it; one byte shorter, the same
// form is written.
TEST_F(WholeRunTest, PathsThatDotDotWouldShorten) {
  const std::string tail = "\\..\\" + std::string(test_game::kGameDir) + "\\";
  const size_t around = root.size() + 1 + tail.size() + release_facts::Payloads()[0].file.size();
  for (const size_t length : {size_t{259}, size_t{260}}) {
    SCOPED_TRACE(length);
    const std::string filler(length - around, 'x');
    game.WriteKey({{"", root + "\\" + filler + tail}, game.LibraryValue()});
    PutOldFiles();
    const auto before = Others();
    seam::Scope scope;
    const std::optional<Status> returned = Run();
    ASSERT_EQ(2u, g_boxes.size());
    const Status status = length < MAX_PATH ? Status::Done : Status::WriteFailed;
    EXPECT_EQ(std::optional<Status>(status), returned);
    EXPECT_EQ(testing_support::ToCp932(OutcomeText(status)), g_boxes[1].text);
    for (int r = 1; r <= 3; ++r) {
      EXPECT_EQ(status == Status::Done ? TestPayload(r) : old, dir.ReadFile(Rows()[r - 1].file));
    }
    EXPECT_EQ(before, Others());
    EXPECT_EQ(0, seam::LiveHandles());
  }
}
