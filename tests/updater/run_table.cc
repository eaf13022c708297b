/*
 * Builds the run the design describes as a list of Step records, then answers what failing one
 * call or fault leads to. Builder's constructor lays the steps down in run order: two allocations,
 * the confirm box, one block per payload row, then the done box; Take moves the list out. Each
 * call carries its argument text as the seam records it, with handles named "#1", "#2" and so on
 * in order of creation. Expect walks one name's occurrences from the nth until a step goes quiet
 * or ends the run, while StatusesOfFailing and MayTakeAStamp look at every occurrence.
 */
#include "tests/updater/run_table.h"

#include <cstdio>

#include "tests/support/code_page.h"
#include "tests/support/release_facts.h"
#include "tests/updater/expected.h"

namespace run_table {

namespace {

// Text as the seam records it: printable ASCII as it is, other bytes \xNN.
std::string Quoted(const std::string& bytes) {
  // Each byte outside 0x20 to 0x7E becomes a four-character escape with uppercase digits, e.g. the
  // bytes 'a', 0x83 give "a\x83" in quotes; escaped holds those four characters plus the
  // terminator.
  std::string text = "\"";
  for (unsigned char byte : bytes) {
    char escaped[5];
    std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
    text += (byte >= 0x20 && byte < 0x7F) ? std::string(1, static_cast<char>(byte)) : escaped;
  }
  return text + "\"";
}

// Uppercase hex with a 0x prefix and no padding: 66 gives "0x42" and 0 gives "0x0".
std::string Hex(size_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%zX", value);
  return text;
}

// The run's calls, from the design: the driver's sequence, each toolkit
// operation's own, and the three kinds of opening.
class Builder {
 public:
  // The order of these steps is the order Expect counts occurrences in, so moving a call changes
  // which nth occurrence a test means.
  explicit Builder(const std::vector<std::string>& targets) : targets_(targets) {
    Fault("new", 0, Effect::Quiet);  // the DiskFile
    Fault("new", 0, Effect::Quiet);  // the ResLoader
    Box("confirm", Effect::Quiet);
    for (int r = 1; r <= static_cast<int>(release_facts::Payloads().size()); ++r) AddRow(r);
    // Failing the final box ends nothing and touches no file, so its effect is None.
    Box(StatusName(UpdateStatus::Done), Effect::None);
  }
  std::vector<Step> Take() { return std::move(steps_); }

 private:
  // One counter runs through the whole run, so row 2's first handle is numbered after row 1's
  // last; each name is taken just before the call that creates that handle.
  std::string Named() { return "#" + std::to_string(++alias_); }
  void Call(const std::string& name, const std::string& arguments, int row, Effect effect,
            UpdateStatus status = UpdateStatus::Done) {
    // The status is Done unless given; it is read only for the effects that end the run.
    steps_.push_back({name, name + "(" + arguments + ")", row, effect, status});
  }
  void Fault(const std::string& name, int row, Effect effect,
             UpdateStatus status = UpdateStatus::Done) {
    // Faults have no call of their own, so their recorded text stays empty.
    steps_.push_back({name, "", row, effect, status});
  }
  void Box(const char* name, Effect effect) {
    const release_facts::Box& box = release_facts::BoxNamed(name);
    // Text and caption are turned into code page 932 before quoting, as the driver passes them; a
    // box is never part of a row, so its row is 0.
    Call("MessageBoxA",
         "null, " + Quoted(testing_support::ToCp932(box.text)) + ", " +
             Quoted(testing_support::ToCp932(release_facts::Caption())) + ", " + Hex(box.style),
         0, effect);
  }
  void AddRow(int r) {
    const release_facts::Payload& row = release_facts::Payloads()[r - 1];
    const std::string path = Quoted(targets_[r - 1]);
    const std::string size = Hex(TestPayload(r).size());
    const Effect packageBroken = Effect::EndsUntouched;
    const UpdateStatus broken = UpdateStatus::PackageBroken;
    const UpdateStatus writeFailed = UpdateStatus::WriteFailed;
    // Failing the open or the query ends the run untouched, with NotInstalled on row 1 and
    // WriteFailed on any later row.
    if (ReadsItsValue(r)) {
      const UpdateStatus unread = StatusOfUnreadValue(r);
      const std::string key = Named();
      const std::string keyPath = Quoted(testing_support::ToCp932(release_facts::KeyPath()));
      Call("RegOpenKeyExA", "HKCU, " + keyPath + ", 0x0, 0xF003F, &", r, Effect::EndsUntouched,
           unread);
      Call("RegQueryValueExA", key + ", " + Quoted(row.value) + ", null, null, &, &", r,
           Effect::EndsUntouched, unread);
      Call("RegCloseKey", key, r, Effect::None);
    }
    // Load: the resource, a new block, its storage.
    const std::string resource = Named();
    Call("FindResourceA", "null, " + std::to_string(row.id) + ", " + Quoted(row.type), r,
         packageBroken, broken);
    Call("SizeofResource", "null, " + resource, r, packageBroken, broken);
    const std::string loaded = Named();
    Call("LoadResource", "null, " + resource, r, packageBroken, broken);
    Call("LockResource", loaded, r, packageBroken, broken);
    // An allocation failure while loading ends the run like a broken package, before the row's
    // file is opened.
    Fault("new", r, packageBroken, broken);
    const std::string memory = Named();
    Call("GlobalAlloc", "0x42, " + size, r, packageBroken, broken);
    Call("GlobalLock", memory, r, packageBroken, broken);
    // Open for writing: the creating open, closed at once.
    const std::string created = Named();
    // Failing the creating open ends the run with WriteFailed and the file as it was; from the
    // probe on, a failure leaves it emptied or partly written.
    Call("CreateFileA", path + ", 0x40000000, 0x1, null, 0x2, 0x80000080, null", r,
         Effect::EndsUntouched, writeFailed);
    Call("CloseHandle", created, r, Effect::None);
    // Write: probe, updating open, size, seek, one WriteFile, close. The
    // size asked for is not needed to write: its failure changes nothing.
    const Effect emptied = Effect::EndsEmptied;
    const std::string probe = Named();
    Call("FindFirstFileA", path + ", &", r, emptied, writeFailed);
    Call("FindClose", probe, r, Effect::None);
    const std::string updated = Named();
    Call("CreateFileA", path + ", 0x40000000, 0x1, null, 0x3, 0x80000080, null", r, emptied,
         writeFailed);
    Call("GetFileSize", updated + ", null", r, Effect::None);
    Call("SetFilePointer", updated + ", 0, null, 0x0", r, emptied, writeFailed);
    Call("WriteFile", updated + ", &, " + size + ", &, null", r, emptied, writeFailed);
    Fault("WriteFile.short", r, emptied, writeFailed);
    Call("CloseHandle", updated, r, Effect::None);
    // ReAlloc to 16 bytes: a payload shorter than the stamp that cannot
    // grow keeps its time; a longer one takes the stamp in its first bytes.
    Call("GlobalUnlock", memory, r, Effect::None);
    const std::string resized = Named();
    // A 10-byte payload whose ReAlloc fails keeps its time (Unstamped); a 20-byte one writes the
    // stamp into its existing first bytes, so failing the ReAlloc changes nothing.
    Call("GlobalReAlloc", memory + ", 0x10, 0x42", r,
         TestPayload(r).size() < 16 ? Effect::Unstamped : Effect::None);
    Call("GlobalLock", resized, r, Effect::Unstamped);
    // SetTime: probe, updating open, local time to UTC, last-write slot only.
    const std::string timeProbe = Named();
    Call("FindFirstFileA", path + ", &", r, Effect::Unstamped);
    Call("FindClose", timeProbe, r, Effect::None);
    const std::string stamped = Named();
    Call("CreateFileA", path + ", 0x40000000, 0x1, null, 0x3, 0x80000080, null", r,
         Effect::Unstamped);
    Call("SystemTimeToFileTime", "&, &", r, Effect::Unstamped);
    Call("LocalFileTimeToFileTime", "&, &", r, Effect::Unstamped);
    Call("SetFileTime", stamped + ", null, null, &", r, Effect::Unstamped);
    Call("CloseHandle", stamped, r, Effect::None);
    // Release of the block.
    Call("GlobalUnlock", resized, r, Effect::None);
    Call("GlobalFree", resized, r, Effect::None);
  }

  const std::vector<std::string>& targets_;
  int alias_ = 0;
  std::vector<Step> steps_;
};

// The only two effects that stop the run and decide its status and end row.
bool EndsTheRun(Effect effect) {
  return effect == Effect::EndsUntouched || effect == Effect::EndsEmptied;
}

}  // namespace

// Row must lie between 1 and the payload count. Values A, A, B are read at rows 1 and 3 only,
// since row 2 reuses row 1's.
bool ReadsItsValue(int row) {
  const auto& rows = release_facts::Payloads();
  return row == 1 || rows[row - 1].value != rows[row - 2].value;
}

UpdateStatus StatusOfUnreadValue(int row) {
  return row == 1 ? UpdateStatus::NotInstalled : UpdateStatus::WriteFailed;
}

// The Builder is a temporary holding a reference to targets, which needs one entry per payload
// row.
std::vector<Step> Steps(const std::vector<std::string>& targets) { return Builder(targets).Take(); }

// The seam's failable calls come first, then the two faults that have no call.
std::vector<std::string> FaultNames() {
  std::vector<std::string> names = seam::FailableCalls();
  names.push_back("new");
  names.push_back("WriteFile.short");
  return names;
}

int Occurrences(const std::vector<Step>& steps, const std::string& name) {
  int count = 0;
  for (const Step& step : steps) count += step.name == name ? 1 : 0;
  return count;
}

// Occurrences before the nth are skipped. With Once only the nth is judged; otherwise later
// occurrences fail too, adding their rows to unstamped until one ends the run. For GlobalLock with
// nth 2: once gives unstamped {1} and Done; from then on, occurrence 3 (row 2's load) also fails,
// giving unstamped {1}, PackageBroken and endRow 2.
Expectation Expect(const std::vector<Step>& steps, const std::string& name, int nth,
                   seam::Repeat repeat) {
  Expectation expected;
  int seen = 0;
  for (const Step& step : steps) {
    if (step.name != name || ++seen < nth) continue;
    if (repeat == seam::Repeat::Once && seen > nth) break;
    // Unstamped does not stop the walk, so several rows can collect here.
    if (step.effect == Effect::Unstamped) expected.unstamped.insert(step.row);
    if (step.effect == Effect::Quiet) {
      expected.quiet = true;
      break;
    }
    if (EndsTheRun(step.effect)) {
      expected.status = step.status;
      expected.endRow = step.row;
      expected.endEffect = step.effect;
      break;
    }
  }
  return expected;
}

// Only ending effects count, so a name whose every occurrence is Quiet, None or Unstamped gives an
// empty set.
std::set<UpdateStatus> StatusesOfFailing(const std::vector<Step>& steps, const std::string& name) {
  std::set<UpdateStatus> statuses;
  for (const Step& step : steps) {
    if (step.name == name && EndsTheRun(step.effect)) statuses.insert(step.status);
  }
  return statuses;
}

// True as soon as any occurrence of name is marked Unstamped, whichever row it falls in.
bool MayTakeAStamp(const std::vector<Step>& steps, const std::string& name) {
  for (const Step& step : steps) {
    if (step.name == name && step.effect == Effect::Unstamped) return true;
  }
  return false;
}

}  // namespace run_table
