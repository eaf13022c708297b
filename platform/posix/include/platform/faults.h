// Fault injection for the POSIX platform layer.
//
// Every replaceable call of the layer asks the fault table before it acts.
// A test arms a named call to fail at its n-th call from now, once or from
// then on, and afterwards asserts how often the fault fired (Hits), so that
// no fault test can pass without its fault taking effect. Each test owns the
// table: it resets it on entry and on exit (see ScopedFaults).
//
// Names are the platform functions ("GlobalAlloc", "CreateFileA", ...).
// Two partial faults have names of their own:
//   "WriteFile.short" / "ReadFile.short": the call succeeds but moves only
//   half of the requested bytes (at least one fewer than asked).
//   "new": the non-throwing operator new gives back null (tests only).
#pragma once

namespace platform {
namespace faults {

enum class Repeat { Once, FromThenOn };

// Arms `name` to fail at its `nth` call from now (1 = the very next call).
void Arm(const char* name, int nth = 1, Repeat repeat = Repeat::Once);
// How often the fault armed for `name` fired since the last Reset.
int Hits(const char* name);
// How often `name` was called since the last Reset (faulted calls included).
int Calls(const char* name);
// Disarms every fault and zeroes every counter.
void Reset();

// Asked by the layer's own functions: counts the call and says whether it
// must fail now.
bool ShouldFail(const char* name);

// Resets the table for the lifetime of a test.
class ScopedFaults {
 public:
  ScopedFaults() { Reset(); }
  ~ScopedFaults() { Reset(); }
  ScopedFaults(const ScopedFaults&) = delete;
  ScopedFaults& operator=(const ScopedFaults&) = delete;
};

}  // namespace faults

// Objects of the layer that are live right now: open files, open searches,
// open registry keys, global memory objects. Tests assert these return to
// their former values after each operation.
int OpenHandleCount();
int LiveGlobalCount();

}  // namespace platform
