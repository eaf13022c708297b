// The fault table. A fixed array, because ShouldFail("new") runs inside
// operator new and must not allocate itself.
#include "platform/faults.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace platform {
namespace internal {
// Defined in allocation.cc; referencing it makes the linker take the
// replaced operator new/delete out of the archive even when a sanitizer
// runtime already offers its own.
extern const int kAllocationLinked;
extern const int* const kKeepAllocation;
const int* const kKeepAllocation = &kAllocationLinked;
}  // namespace internal

namespace faults {
namespace {

constexpr int kEntries = 128;
constexpr size_t kNameSize = 48;

struct Entry {
  char name[kNameSize];
  int calls;
  int hits;
  bool armed;
  int countdown;  // calls left until the fault fires, 1 = the next call
  Repeat repeat;
};

std::mutex g_mutex;
Entry g_entries[kEntries];
int g_used = 0;

// The entry for `name`, created on first use when `create` is set; null
// for a name never seen otherwise.
Entry* Find(const char* name, bool create) {
  for (int i = 0; i < g_used; ++i) {
    if (std::strcmp(g_entries[i].name, name) == 0) return &g_entries[i];
  }
  if (!create) return nullptr;
  if (g_used == kEntries || std::strlen(name) >= kNameSize) {
    // An arm that silently did nothing would let a fault test pass for the
    // wrong reason.
    std::fprintf(stderr, "faults: cannot track \"%s\"\n", name);
    std::abort();
  }
  Entry* e = &g_entries[g_used++];
  std::memset(e, 0, sizeof *e);
  std::strcpy(e->name, name);
  return e;
}

}  // namespace

void Arm(const char* name, int nth, Repeat repeat) {
  std::lock_guard<std::mutex> lock(g_mutex);
  Entry* e = Find(name, true);
  e->armed = true;
  e->countdown = nth < 1 ? 1 : nth;
  e->repeat = repeat;
}

int Hits(const char* name) {
  std::lock_guard<std::mutex> lock(g_mutex);
  const Entry* e = Find(name, false);
  return e ? e->hits : 0;
}

int Calls(const char* name) {
  std::lock_guard<std::mutex> lock(g_mutex);
  const Entry* e = Find(name, false);
  return e ? e->calls : 0;
}

void Reset() {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_used = 0;
}

bool ShouldFail(const char* name) {
  std::lock_guard<std::mutex> lock(g_mutex);
  Entry* e = Find(name, true);
  ++e->calls;
  if (!e->armed) return false;
  if (e->countdown > 1) {
    --e->countdown;
    return false;
  }
  ++e->hits;
  if (e->repeat == Repeat::Once) e->armed = false;
  return true;
}

}  // namespace faults
}  // namespace platform
