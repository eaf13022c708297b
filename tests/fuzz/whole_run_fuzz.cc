// Fuzzes whole runs of the driver in this process, over our layer, in a
// scratch tree that stands for drive C:, with the boxes answered through
// the seam. The input chooses the tree, the two directory values (absent,
// or any bytes of any type), the answer and at most one failing platform
// call. An oracle written here from the rules, not from the driver's code,
// judges every run; any breach aborts with what it saw. What a failing
// call may lead to is the run table's (tests/updater/run_table.h), which
// the whole-run test holds the driver to call by call.
//
// Input (make_whole_run_seeds.py writes the seeds in this form):
//   byte 0      which directories exist (bit per entry of kDirectories)
//   bytes 1-3   each candidate target's state, two bits each: missing,
//               file, directory, read-only file
//   byte 4      bit 0 set: the confirmation is answered No
//   bytes 5-7   fault: call (0 = none, else 1 + index into
//               run_table::FaultNames()), its n-th invocation
//               (1 + byte % 64), bit 0 set: from then on
//   then for each directory value the payload rows name, in their order
//   (the default value, "DLL"): kind byte (0 absent, else the type
//               1 + (kind - 1) % 4: string, expandable, binary, DWORD),
//               a length byte, and that many bytes of tokens
//               (path_pieces::Expand)
//
// With PLOVIK_WHOLE_RUN_TABLES set, it prints the tables that give the
// input its meaning (make_whole_run_seeds.py reads them) and ends.

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "linux_program/configuration/layer_setup.h"
#include "linux_program/registry/regedit_export.h"
#include "platform/posix/internal.h"
#include "tests/fuzz/iconv_text.h"
#include "tests/fuzz/path_pieces.h"
#include "tests/seam/seam.h"
#include "tests/support/code_page.h"
#include "tests/support/release_facts.h"
#include "tests/updater/expected.h"
#include "tests/updater/run_table.h"
#include "updater/update_driver.h"

namespace {

namespace fs = std::filesystem;

constexpr size_t kValueBuffer = 1024;  // the driver reads each value into this many bytes
// A file's path, with its terminator, fits in MAX_PATH bytes (the file
// object keeps it so, as Windows' ANSI calls do): counted as written, before
// any "." or ".." in it is resolved.
constexpr size_t kMaxPath = 260;

std::string ToCp932(const std::string& utf8) {
  std::string out;
  if (!fuzz_text::Convert("CP932", "UTF-8", utf8, &out)) std::abort();
  return out;
}

// ---- the input ------------------------------------------------------------

using path_pieces::Input;

// Host names under drive C: (UTF-8); "プロビック" is ASCII-free on purpose.
const char* const kDirectories[] = {"Game", "Game/DLL", "Other", "Games", "Games/プロビック"};
// Where a target may stand, for the tree's candidate files.
const char* const kTargetDirectories[] = {"Game", "Game/DLL", "Other", "Games/プロビック"};

struct Value {
  bool present = false;
  DWORD type = 0;
  std::string bytes;
};

Value ReadTypedValue(Input& in) {
  const path_pieces::Value read = path_pieces::ReadValue(in);
  Value value;
  if (read.kind == 0) return value;
  const DWORD types[] = {REG_SZ, REG_EXPAND_SZ, REG_BINARY, REG_DWORD};
  value.present = true;
  value.type = types[(read.kind - 1) % 4];
  value.bytes = read.bytes;
  return value;
}

// The directory values the payload rows name, each once, in their order.
std::vector<std::string> ValueNames() {
  std::vector<std::string> names;
  for (size_t r = 1; r <= release_facts::Payloads().size(); ++r) {
    if (run_table::ReadsItsValue(static_cast<int>(r))) {
      names.push_back(release_facts::Payloads()[r - 1].value);
    }
  }
  return names;
}
using Values = std::map<std::string, Value>;  // by value name

// The run table of a whole run; the fuzzer needs no call's arguments.
const std::vector<run_table::Step>& RunSteps() {
  static const std::vector<run_table::Step> steps =
      run_table::Steps(std::vector<std::string>(release_facts::Payloads().size()));
  return steps;
}

// ---- the scratch tree -----------------------------------------------------

struct Scratch {
  fs::path started;  // the current directory the fuzzer was started in
  fs::path base;     // everything of this process's
  fs::path drive;    // drive C:, and the current directory (relative values)
  fs::path registry;
};

constexpr char kScratchPrefix[] = "plovik-whole-run-fuzz-";

// libFuzzer may end without running exit handlers: trees of earlier runs
// whose process is gone are removed at start.
void RemoveStaleScratch() {
  std::error_code ignored;
  for (const auto& entry : fs::directory_iterator(fs::temp_directory_path(), ignored)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind(kScratchPrefix, 0) != 0) continue;
    const long pid = std::strtol(name.c_str() + sizeof kScratchPrefix - 1, nullptr, 10);
    if (pid > 0 && kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) {
      fs::remove_all(entry.path(), ignored);
    }
  }
}

const Scratch& TheScratch() {
  static const Scratch scratch = [] {
    RemoveStaleScratch();
    Scratch s;
    s.started = fs::current_path();
    s.base = fs::temp_directory_path() / (kScratchPrefix + std::to_string(getpid()));
    s.drive = s.base / "c";
    s.registry = s.base / "user.reg";
    fs::create_directories(s.drive);
    std::atexit([] {
      std::error_code ignored;
      fs::current_path(fs::temp_directory_path(), ignored);
      fs::remove_all(TheScratch().base, ignored);
    });
    setenv("TZ", "Asia/Tokyo", 1);
    return s;
  }();
  return scratch;
}

void WriteKey(std::ofstream& out, const Values& values);

// Writes the registry file and hands the layer drive C: and the keys the
// Linux program reads from it.
void WriteRegistry(const Values& values) {
  {
    std::ofstream out(TheScratch().registry, std::ios::binary | std::ios::trunc);
    WriteKey(out, values);
  }
  std::ifstream in(TheScratch().registry, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  linux_program::RegistryKeys keys;
  std::string problem;
  linux_program::ParseRegeditExport(text, &keys, &problem);
  platform::Setup setup;
  setup.drives['C' - 'A'] = TheScratch().drive.string();
  setup.registry = linux_program::LayerKeys(keys);
  platform::InstallSetup(std::move(setup));
}

void WriteKey(std::ofstream& out, const Values& values) {
  out << "REGEDIT4\n\n[HKEY_CURRENT_USER\\" << ToCp932(release_facts::KeyPath()) << "]\n";
  for (const auto& [name, value] : values) {
    if (!value.present) continue;
    char type[16];
    std::snprintf(type, sizeof type, "=hex(%x):", static_cast<unsigned>(value.type));
    out << (name.empty() ? "@" : "\"" + name + "\"") << type;
    for (size_t i = 0; i < value.bytes.size(); ++i) {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%s%02x", i == 0 ? "" : ",",
                    static_cast<uint8_t>(value.bytes[i]));
      out << hex;
    }
    out << "\n";
  }
}

const std::vector<uint8_t> kOld = {'o', 'l', 'd'};

void LayDownTree(Input& in) {
  const Scratch& s = TheScratch();
  fs::current_path(s.base);
  fs::remove_all(s.drive);
  fs::create_directory(s.drive);
  const uint8_t dirs = in.Byte();
  for (size_t d = 0; d < sizeof kDirectories / sizeof kDirectories[0]; ++d) {
    if ((dirs >> d & 1) != 0) fs::create_directories(s.drive / kDirectories[d]);
  }
  uint32_t states = in.Byte() | in.Byte() << 8 | in.Byte() << 16;
  int slot = 0;
  for (const char* directory : kTargetDirectories) {
    for (const release_facts::Payload& payload : release_facts::Payloads()) {
      const int state = states >> (2 * slot++) & 3;
      const fs::path target = s.drive / directory / payload.file;
      if (state == 0 || !fs::is_directory(target.parent_path())) continue;
      if (state == 2) {
        fs::create_directory(target);
        continue;
      }
      std::ofstream(target, std::ios::binary)
          .write(reinterpret_cast<const char*>(kOld.data()),
                 static_cast<std::streamsize>(kOld.size()));
      if (state == 3) chmod(target.c_str(), 0444);  // our layer's read-only attribute
    }
  }
  fs::current_path(s.drive);
}

// Every entry under drive C: with what would show a change: for files their
// bytes and last-write time, for directories only that they are there.
using Tree = std::map<std::string, std::string>;
Tree Snapshot() {
  Tree tree;
  const fs::path& root = TheScratch().drive;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    const std::string name = fs::relative(entry.path(), root).string();
    if (entry.is_directory()) {
      tree[name] = "dir";
      continue;
    }
    struct stat st = {};
    stat(entry.path().c_str(), &st);
    std::ifstream in(entry.path(), std::ios::binary);
    tree[name] = std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec) +
                 ":" + std::string(std::istreambuf_iterator<char>(in), {});
  }
  return tree;
}

// ---- the oracle -----------------------------------------------------------

[[noreturn]] void Breach(const std::string& what) {
  std::fprintf(stderr, "oracle: %s\n", what.c_str());
  std::abort();
}

// What a directory value reads as: the value's bytes up to the first zero
// byte, within the buffer with its terminator. Empty when it names nothing.
std::string DirectoryText(const Value& value) {
  if (value.bytes.size() > kValueBuffer) return "";  // does not fit: not read
  std::string text = value.bytes.substr(0, value.bytes.find('\0'));
  return text.substr(0, kValueBuffer - 1);
}

// The rules of the join, stated on their own: the directory is read
// character by character in code page 932, the layer's; a directory whose last lead byte has no
// second byte cannot be joined (false). A name that brings its own backslash is appended as it is;
// any other gets one backslash first unless the directory's last character is one.
bool Join(const std::string& directory, const std::string& name, std::string* path) {
  bool endsInBackslash = false;
  for (size_t i = 0; i < directory.size(); ++i) {
    const uint8_t byte = static_cast<uint8_t>(directory[i]);
    if (testing_support::IsLeadByte(byte)) {
      if (i + 1 == directory.size()) return false;
      endsInBackslash = false;
      ++i;
    } else {
      endsInBackslash = byte == '\\';
    }
  }
  const bool ownBackslash = !name.empty() && name[0] == '\\';
  *path = directory + (ownBackslash || endsInBackslash ? "" : "\\") + name;
  return true;
}

// Where a Win32 path lands, relative to drive C: (the scratch drive, also
// the current directory): the layer's own mapping, which Wine judges on
// paths of the same pieces and on these seeds' values (tests/paths). False
// where it leads nowhere in the tree.
bool OracleHostPath(const std::string& win32, fs::path* host) {
  const std::string root = TheScratch().drive.string();
  std::string full;
  if (!platform::internal::ToHostPath(win32.c_str(), &full)) return false;
  if (full.compare(0, root.size() + 1, root + "/") != 0) return false;
  while (full.size() > root.size() && full.back() == '/') full.pop_back();
  *host = full.size() > root.size() ? fs::path(full.substr(root.size() + 1)) : fs::path();
  return true;
}

struct Row {
  bool hasPath = false;
  std::string path;  // Win32, as the oracle joins it
  fs::path host;     // where it lands, relative to drive C:
};

struct Prediction {
  UpdateStatus outcome = UpdateStatus::Done;
  int failingRow = 4;  // rows from here on are not written (4: none fails)
  Row rows[3];
};

// Whether host (as the layer gives it, maybe relative to the current
// directory) leaves drive C:. Such paths are refused (Guard).
bool Escapes(const std::string& host) {
  const auto rel = fs::absolute(host).lexically_normal().lexically_relative(TheScratch().drive);
  return rel.empty() || *rel.begin() == "..";
}

// Whether a file can be created or overwritten at host (relative to drive
// C:): it names a file, its directory exists, and it is not a directory or
// a read-only file. Files made by earlier rows count: no row's target lies
// under one.
bool Writable(const fs::path& host, const std::set<fs::path>& madeBefore) {
  if (host.empty() || madeBefore.count(host.parent_path()) != 0) return false;
  const fs::path full = TheScratch().drive / host;
  struct stat st = {};
  if (stat(full.parent_path().c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  if (stat(full.c_str(), &st) != 0) return true;
  return S_ISREG(st.st_mode) && (st.st_mode & S_IWUSR) != 0;
}

Prediction Predict(const Values& values) {
  Prediction p;
  std::string directory;
  std::set<fs::path> made;
  for (int r = 0; r < 3; ++r) {
    const release_facts::Payload& payload = release_facts::Payloads()[r];
    if (run_table::ReadsItsValue(r + 1)) {
      // A value that is missing leaves the directory read before.
      const Value& value = values.at(payload.value);
      if (value.present) directory = DirectoryText(value);
      if (directory.empty()) {
        p.outcome = run_table::StatusOfUnreadValue(r + 1);
        p.failingRow = r + 1;
        return p;
      }
    }
    Row& row = p.rows[r];
    const bool joined = Join(directory, payload.joined, &row.path) && row.path.size() < kMaxPath &&
                        OracleHostPath(row.path, &row.host);
    row.hasPath = joined;
    if (!joined || !Writable(row.host, made)) {
      p.outcome = UpdateStatus::WriteFailed;
      p.failingRow = r + 1;
      return p;
    }
    made.insert(row.host);
  }
  return p;
}

// ---- the run --------------------------------------------------------------

struct Box {
  std::string text;
  std::string caption;
  UINT style;
  bool ownerless;
};
std::vector<Box> g_boxes;
int g_answer = IDYES;

int WINAPI Answer(HWND owner, LPCSTR text, LPCSTR caption, UINT style) {
  g_boxes.push_back({text, caption, style, owner == nullptr});
  return g_answer;
}

// Paths that would leave the scratch tree (should the layer let ".." climb
// above the drive) are refused as a directory we may not write would be,
// so that no input touches the host's own files. A guard on what the layer
// does, not a prediction: the oracle lands paths with the same mapping
// (OracleHostPath), which Wine judges apart.
bool PathEscapes(LPCSTR path) {
  std::string host;
  return path != nullptr && platform::internal::ToHostPath(path, &host) && Escapes(host);
}
// The toolkit waits 10 ms between attempts at a busy file; no need here.
void WINAPI NoSleep(DWORD) {}

HANDLE WINAPI GuardedCreateFileA(LPCSTR path, DWORD access, DWORD share,
                                 LPSECURITY_ATTRIBUTES security, DWORD disposition, DWORD flags,
                                 HANDLE templateFile) {
  if (PathEscapes(path)) return INVALID_HANDLE_VALUE;
  return seam::Real("CreateFileA", &CreateFileA)(path, access, share, security, disposition, flags,
                                                 templateFile);
}
HANDLE WINAPI GuardedFindFirstFileA(LPCSTR path, LPWIN32_FIND_DATAA data) {
  if (PathEscapes(path)) return INVALID_HANDLE_VALUE;
  return seam::Real("FindFirstFileA", &FindFirstFileA)(path, data);
}

uint64_t LastWriteTicks(const fs::path& host) {
  struct stat st = {};
  stat(host.c_str(), &st);
  return (static_cast<uint64_t>(st.st_mtim.tv_sec) + 11644473600u) * 10000000u +
         static_cast<uint64_t>(st.st_mtim.tv_nsec) / 100;
}

std::vector<uint8_t> Contents(const fs::path& host) {
  std::ifstream in(host, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

bool IsStrictPrefix(const std::vector<uint8_t>& part, const std::vector<uint8_t>& whole) {
  return part.size() < whole.size() && std::equal(part.begin(), part.end(), whole.begin());
}

// The tables as JSON: pieces as hex, names as UTF-8.
void PrintTables() {
  const auto quoted = [](const std::string& text) {
    std::string out = "\"";
    for (const char c : text)
      out += (c == '"' || c == '\\') ? std::string("\\") + c : std::string(1, c);
    return out + "\"";
  };
  const auto list = [&](const std::vector<std::string>& items, bool hex) {
    std::string out = "[";
    for (const std::string& item : items) {
      std::string text = item;
      if (hex) {
        text.clear();
        for (const unsigned char byte : item) {
          char digits[3];
          std::snprintf(digits, sizeof digits, "%02x", byte);
          text += digits;
        }
      }
      out += (out.size() > 1 ? ", " : "") + quoted(text);
    }
    return out + "]";
  };
  std::vector<std::string> files;
  for (const release_facts::Payload& payload : release_facts::Payloads()) {
    files.push_back(payload.file);
  }
  std::string faults = "[";
  for (const std::string& name : run_table::FaultNames()) {
    faults += (faults.size() > 1 ? ", [" : "[") + quoted(name) + ", " +
              std::to_string(run_table::Occurrences(RunSteps(), name)) + "]";
  }
  std::printf(
      "{\"literal\": %d, \"run\": %d, \"pieces\": %s,\n \"directories\": %s,\n"
      " \"target_directories\": %s, \"files\": %s, \"values\": %s,\n \"faults\": %s]}\n",
      path_pieces::kLiteral, path_pieces::kRun,
      list({std::begin(path_pieces::kWholeRun), std::end(path_pieces::kWholeRun)}, true).c_str(),
      list({std::begin(kDirectories), std::end(kDirectories)}, false).c_str(),
      list({std::begin(kTargetDirectories), std::end(kTargetDirectories)}, false).c_str(),
      list(files, false).c_str(), list(ValueNames(), false).c_str(), faults.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (std::getenv("PLOVIK_WHOLE_RUN_TABLES") != nullptr) {
    PrintTables();
    std::exit(0);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Input in(data, size);
  LayDownTree(in);
  g_answer = (in.Byte() & 1) != 0 ? IDNO : IDYES;
  const uint8_t faultCall = in.Byte();
  const int nth = 1 + in.Byte() % 64;
  const seam::Repeat repeat = (in.Byte() & 1) != 0 ? seam::Repeat::FromThenOn : seam::Repeat::Once;
  Values values;
  for (const std::string& name : ValueNames()) values[name] = ReadTypedValue(in);
  WriteRegistry(values);

  const std::vector<std::string> faults = run_table::FaultNames();
  const std::string fault = faultCall == 0 ? "" : faults[(faultCall - 1) % faults.size()];
  const Prediction expected = Predict(values);
  const Tree before = Snapshot();

  g_boxes.clear();
  seam::Reset();
  seam::Replace("MessageBoxA", &Answer);
  seam::Replace("CreateFileA", &GuardedCreateFileA);
  seam::Replace("FindFirstFileA", &GuardedFindFirstFileA);
  seam::Replace("Sleep", &NoSleep);
  if (!fault.empty()) seam::Fail(fault.c_str(), nth, repeat);
  UpdateReport report;
  const bool ran = RunUpdate(&report) == RunOutcome::Reported;
  const UpdateStatus returned = report.status;
  const bool faulted = !fault.empty() && seam::Hits(fault.c_str()) > 0;
  const int liveHandles = seam::LiveHandles();
  const int liveObjects = seam::LiveObjects();
  seam::Reset();
  const Tree after = Snapshot();
  fs::current_path(TheScratch().started);

  if (std::getenv("PLOVIK_FUZZ_TRACE") != nullptr) {
    std::fprintf(stderr, "fault %s #%d (%d hits); expected %s at row %d; boxes %zu, shown %s\n",
                 fault.empty() ? "none" : fault.c_str(), nth, faulted ? 1 : 0,
                 StatusName(expected.outcome), expected.failingRow, g_boxes.size(),
                 g_boxes.size() == 2 ? "yes" : "no");
  }

  // Nothing open.
  if (liveHandles != 0) Breach("a file, search, key or memory object left open");
  if (liveObjects != 0) Breach("a toolkit object left alive");

  // Boxes: the confirmation first, then exactly one outcome box (none after
  // No). Only a fault of the objects' creation or of a box itself takes
  // boxes away.
  const bool boxFault = faulted && (fault == "new" || fault == "MessageBoxA");
  const std::string caption = ToCp932(release_facts::Caption());
  for (const Box& box : g_boxes) {
    if (box.caption != caption || !box.ownerless) Breach("a box's caption or owner");
  }
  if (g_boxes.empty()) {
    if (!boxFault) Breach("no confirmation");
  } else {
    const release_facts::Box& confirm = release_facts::BoxNamed("confirm");
    if (g_boxes[0].text != ToCp932(confirm.text) || g_boxes[0].style != confirm.style) {
      Breach("the first box is not the confirmation");
    }
  }
  const bool asked = !g_boxes.empty();
  const bool answeredYes = asked && g_answer == IDYES;
  if (asked && !answeredYes && g_boxes.size() != 1) Breach("a box after the answer No");
  std::optional<UpdateStatus> shown;  // the status whose box is shown
  if (answeredYes) {
    if (g_boxes.size() > 2) Breach("more than one outcome box");
    if (g_boxes.size() == 2) {
      for (const UpdateStatus status : kStatuses) {
        const release_facts::Box& box = BoxFor(status);
        if (g_boxes[1].text == ToCp932(box.text) && g_boxes[1].style == box.style) {
          shown = status;
        }
      }
      if (!shown) Breach("the outcome box is none of the four");
    } else if (!boxFault) {
      Breach("no outcome box");
    }
  }
  const std::string shownName = shown ? StatusName(*shown) : "none";
  // The status returned is the one its box reports, and there is one only
  // after Yes.
  if (ran != answeredYes) Breach(ran ? "a status without Yes" : "no status after Yes");
  if (ran && shown && *shown != returned) {
    Breach(std::string("returned ") + StatusName(returned) + ", shown " + shownName);
  }
  // Under a fault, the box is the one the run would show without it, or
  // one that the run table says the failing call's own failure leads to.
  if (faulted && shown && *shown != expected.outcome &&
      run_table::StatusesOfFailing(RunSteps(), fault).count(*shown) == 0) {
    Breach("outcome " + shownName + " under a fault of " + fault + ", expected " +
           StatusName(expected.outcome));
  }

  // The targets, at the oracle's paths. A row may lack its stamp only when
  // a call that stamping makes failed: a single failure takes one row's
  // stamp at most (whether a lasting one takes later rows' depends on the
  // payload's size: a block that cannot shrink still carries the stamp).
  const bool stampExcused = faulted && run_table::MayTakeAStamp(RunSteps(), fault);
  int updated = 0;    // rows, from the first, whose target holds its payload
  int unstamped = 0;  // of those, rows without their stamp
  for (int r = 0; r < 3 && r + 1 < expected.failingRow; ++r) {
    const fs::path host = TheScratch().drive / expected.rows[r].host;
    const auto bytes = TestPayload(r + 1);
    if (!fs::is_regular_file(host) || Contents(host) != bytes) break;
    const bool stamped = LastWriteTicks(host) == StampUtcTicks(r + 1);
    const bool lasting = repeat == seam::Repeat::FromThenOn;
    if (!stamped) {
      if (!stampExcused) Breach("row " + std::to_string(r + 1) + " written without its stamp");
      if (unstamped > 0 && !lasting) Breach("a single failure took two rows' stamps");
      ++unstamped;
    }
    ++updated;
  }
  const bool allUpdated = updated == 3;
  const bool shownDone = shown == UpdateStatus::Done;
  if (shownDone != allUpdated && !(allUpdated && !answeredYes) &&
      !(allUpdated && boxFault && !shown)) {
    Breach(shownDone ? "Done, but the targets are not all right"
                     : "the targets are all right, but not Done");
  }
  if (answeredYes && !faulted) {
    if (shown != expected.outcome) {
      Breach("outcome " + shownName + ", expected " + StatusName(expected.outcome));
    }
    if (expected.outcome != UpdateStatus::Done && updated != expected.failingRow - 1) {
      Breach("rows written before the failing row: " + std::to_string(updated));
    }
  }
  if (!answeredYes && updated != 0) Breach("written without Yes");

  // Nothing else changes: only the written rows' targets and the next
  // row's, which the design may have emptied or cut short.
  std::set<std::string> mayChange;
  const int reached = answeredYes ? updated + 1 : 0;
  for (int r = 0; r < reached && r < 3; ++r) {
    if (!expected.rows[r].hasPath) continue;
    const std::string name = expected.rows[r].host.string();
    mayChange.insert(name);
    if (r == updated) {  // the row that failed, whatever it holds now
      const auto now = after.find(name);
      if (now != after.end() && now->second != "dir") {
        const auto bytes = Contents(TheScratch().drive / expected.rows[r].host);
        const auto was = before.find(name);
        const bool unchanged = was != before.end() && was->second == now->second;
        if (!unchanged && !IsStrictPrefix(bytes, TestPayload(r + 1))) {
          Breach("the failing row's target holds other bytes");
        }
        if (!faulted && !unchanged) Breach("the failing row's target changed without a fault");
      }
    }
  }
  for (const auto& [name, what] : after) {
    if (mayChange.count(name) != 0) continue;
    const auto was = before.find(name);
    if (was == before.end()) Breach("new entry " + name);
    if (was->second != what) Breach("changed " + name);
  }
  for (const auto& [name, what] : before) {
    if (after.count(name) == 0) Breach("removed " + name);
  }
  return 0;
}
