// The call seam of the test programs. The toolkit and the driver reach each
// platform function of the call list (platform/win32_calls.h) through it,
// without a change to their objects: the test programs are linked so that
// every such call lands in the seam first (CMakeLists.txt), and the shipped
// programs are linked without it. A test can
//   - record every call with its arguments (StartRecording),
//   - fail a call at its n-th invocation, once or from then on, with the
//     failure result of the call list (Fail),
//   - put a function of its own in a call's place (Replace),
// and everything else passes through to the platform. Failing a close or a
// free still gives the real object back: only the result says it failed.
#pragma once

#include <string>
#include <vector>

#include "platform/win32.h"

namespace seam {

enum class Id {
#define WIN32_CALL(result, name, bytes, role, failure, parameters, arguments) name,
#define SEAM_EXTRA(id, text) id,
#include "platform/win32_calls.h"
#include "tests/seam/faults.h"
#undef WIN32_CALL
#undef SEAM_EXTRA
  kCount
};

enum class Repeat { Once, FromThenOn };

// Arms name (a call of the call list, or "new", "WriteFile.short",
// "ReadFile.short") to fail at its nth call from now (1 = the very next).
// Arming a call that has no failure result ends the program.
void Fail(const char* name, int nth = 1, Repeat repeat = Repeat::Once);
// How often the armed fault of name fired, and how often name was called
// (faulted calls included), since the last Reset.
int Hits(const char* name);
int Calls(const char* name);
// The calls that have a failure result, in the order of the call list.
std::vector<std::string> FailableCalls();

// Disarms every fault, zeroes every counter, stops recording, puts the real
// functions back and forgets what was opened.
void Reset();

// Every call from now on, as text: Name(argument, ...). Strings appear in
// quotes (bytes outside printable ASCII as \xNN), integer resource ids as
// numbers, signed integers in decimal, unsigned ones in hex, null pointers
// as null, INVALID_HANDLE_VALUE as INVALID, HKEY_CURRENT_USER as HKCU,
// objects that an earlier recorded call handed out as #1, #2, ... in that
// order, and any other pointer as &.
void StartRecording();
std::vector<std::string> StopRecording();

// Puts function in the place of the call name until the next Reset; Real
// gives the platform's own function, to call without passing the seam.
void Replace(const char* name, void* function);
void* Real(const char* name);
template <typename Function>
void Replace(const char* name, Function* function) {
  Replace(name, reinterpret_cast<void*>(function));
}
template <typename Function>
Function* Real(const char* name, Function* /*signature*/) {
  return reinterpret_cast<Function*>(Real(name));
}

// Files, searches, registry keys and global memory objects opened through
// the seam and not closed or freed since the last Reset.
int LiveHandles();
// Objects made with the non-throwing operator new and not yet deleted.
int LiveObjects();

// Resets the seam for the lifetime of a scope.
class Scope {
 public:
  Scope() { Reset(); }
  ~Scope() { Reset(); }
  Scope(const Scope&) = delete;
  Scope& operator=(const Scope&) = delete;
};

}  // namespace seam
