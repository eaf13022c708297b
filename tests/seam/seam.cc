// The seam's table: one row per call, with its real and its current
// function, its counters and its armed fault; the record; what is open.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

#include "tests/seam/dispatch.h"

namespace seam {
namespace internal {

// FailableCalls leaves out every row for which this function returns null.
void* RealFunction(Id id);  // spies_*.cc

namespace {

// calls counts every entry, including calls that were not failed. hits counts only the calls at
// which a fault fired.
struct Row {
  const char* name;
  bool canFail;
  void* current;  // null: the real function
  int calls;
  int hits;
  bool armed;
  int countdown;  // calls left until the fault fires, 1 = the next call
  Repeat repeat;
};

// The rows are expanded from the same lists, in the same order, as Id, so a row's index equals
// static_cast<int>(id). Extras come after the calls, and each extra can fail.
Row g_rows[] = {
#define WIN32_CALL(result, name, bytes, role, failure, parameters, arguments) \
  {#name, Role::role != Role::NeverFails, nullptr, 0, 0, false, 0, Repeat::Once},
#define SEAM_EXTRA(id, text) {text, true, nullptr, 0, 0, false, 0, Repeat::Once},
#include "platform/win32_calls.h"
#include "tests/seam/faults.h"
#undef WIN32_CALL
#undef SEAM_EXTRA
};
static_assert(sizeof g_rows / sizeof g_rows[0] == static_cast<size_t>(Id::kCount));

bool g_recording = false;
std::vector<std::string> g_record;
std::map<const void*, int> g_aliases;  // objects named in the record
int g_nextAlias = 1;
// The map is keyed by handle value, so an object reopened under the same value replaces the
// earlier entry's kind.
std::map<const void*, Kind> g_open;

Row& RowOf(const char* name) {
  for (Row& row : g_rows) {
    if (std::strcmp(row.name, name) == 0) return row;
  }
  // A fault on a name the seam does not know could never fire.
  std::fprintf(stderr, "seam: no call named \"%s\"\n", name);
  std::abort();
}

// Because the rows are in Id order, a row's offset within g_rows is its Id.
Id IdOf(const Row& row) { return static_cast<Id>(&row - g_rows); }

}  // namespace

// Example: Fail("ReadFile", 3, Repeat::Once) sets the countdown to 3. Calls 1 and 2 lower it to 1
// and pass, call 3 fires and disarms the row. With any other repeat the row stays armed at
// countdown 1, so every later call fails.
bool Enter(Id id) {
  Row& row = g_rows[static_cast<int>(id)];
  ++row.calls;
  if (!row.armed) return false;
  if (row.countdown > 1) {
    --row.countdown;
    return false;
  }
  ++row.hits;
  if (row.repeat == Repeat::Once) row.armed = false;
  return true;
}

bool Recording() { return g_recording; }

// An entry has the form Name(arg, arg, ...), with each argument already formatted by Join.
void Record(Id id, const std::string& arguments) {
  g_record.push_back(std::string(g_rows[static_cast<int>(id)].name) + "(" + arguments + ")");
}

void* Current(Id id) {
  void* current = g_rows[static_cast<int>(id)].current;
  return current != nullptr ? current : RealFunction(id);
}

void Opened(const void* handle, Kind kind) {
  g_open[handle] = kind;
  Named(handle);
}

void Closed(const void* handle) {
  g_open.erase(handle);
  g_aliases.erase(handle);  // its value may come back as another object
}

void Named(const void* handle) {
  // Each call hands out a fresh number even for a handle that already has one. Outside recording,
  // no aliases are made.
  if (g_recording) g_aliases[handle] = g_nextAlias++;
}

std::string Format(const char* text) {
  if (text == nullptr) return "null";
  // Integer resource IDs travel as pointers, so they are printed as decimal numbers instead of
  // being read as text.
  if (IS_INTRESOURCE(text)) return std::to_string(reinterpret_cast<std::uintptr_t>(text));
  std::string quoted = "\"";
  for (const char* at = text; *at != '\0'; ++at) {
    const unsigned char byte = static_cast<unsigned char>(*at);
    // Printable ASCII is kept as it is, and every other byte is written as \xNN. A tab, for
    // example, becomes \x09.
    if (byte >= 0x20 && byte < 0x7F) {
      quoted += static_cast<char>(byte);
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
      quoted += escaped;
    }
  }
  return quoted + "\"";
}

// A writable char buffer is printed as a pointer, not read as text.
std::string Format(char* buffer) { return FormatPointer(buffer); }

std::string FormatPointer(const void* pointer) {
  if (pointer == nullptr) return "null";
  if (pointer == INVALID_HANDLE_VALUE) return "INVALID";
  if (pointer == reinterpret_cast<const void*>(HKEY_CURRENT_USER)) return "HKCU";
  const auto alias = g_aliases.find(pointer);
  if (alias != g_aliases.end()) return "#" + std::to_string(alias->second);
  // Every unnamed pointer prints as "&", so records do not depend on addresses.
  return "&";
}

std::string FormatInteger(std::intmax_t value, bool isSigned) {
  if (isSigned) return std::to_string(value);
  char hex[24];
  // Unsigned values print as hex of their low 32 bits only, so 4096 becomes "0x1000".
  std::snprintf(hex, sizeof hex, "0x%llX",
                static_cast<unsigned long long>(static_cast<std::uintmax_t>(value) & 0xFFFFFFFFu));
  return hex;
}

}  // namespace internal

using internal::g_rows;

void Fail(const char* name, int nth, Repeat repeat) {
  internal::Row& row = internal::RowOf(name);
  if (!row.canFail) {
    std::fprintf(stderr, "seam: %s has no failure result\n", name);
    std::abort();
  }
  row.armed = true;
  // nth values below 1 count as 1, which means the next call.
  row.countdown = nth < 1 ? 1 : nth;
  row.repeat = repeat;
}

int Hits(const char* name) { return internal::RowOf(name).hits; }
int Calls(const char* name) { return internal::RowOf(name).calls; }

std::vector<std::string> FailableCalls() {
  std::vector<std::string> names;
  for (const internal::Row& row : g_rows) {
    if (row.canFail && internal::RealFunction(internal::IdOf(row)) != nullptr) {
      names.push_back(row.name);
    }
  }
  return names;
}

void Reset() {
  for (internal::Row& row : g_rows) {
    row.current = nullptr;
    // repeat is left as it was. Fail sets it again whenever it arms a row.
    row.calls = row.hits = row.countdown = 0;
    row.armed = false;
  }
  internal::g_recording = false;
  internal::g_record.clear();
  internal::g_aliases.clear();
  internal::g_open.clear();
}

void StartRecording() {
  internal::g_record.clear();
  internal::g_aliases.clear();
  internal::g_nextAlias = 1;
  internal::g_recording = true;
}

std::vector<std::string> StopRecording() {
  internal::g_recording = false;
  // The moved-from record is cleared by StartRecording before it is used again.
  return std::move(internal::g_record);
}

// Passing null restores the real function, because Current falls back to it.
void Replace(const char* name, void* function) { internal::RowOf(name).current = function; }

void* Real(const char* name) {
  return internal::RealFunction(internal::IdOf(internal::RowOf(name)));
}

// This counts only objects the seam saw opened and has not yet seen closed.
int LiveHandles() { return static_cast<int>(internal::g_open.size()); }

}  // namespace seam
