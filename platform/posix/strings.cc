// ANSI string helpers. Windows guards these against bad pointers and
// returns a failure value instead of faulting; null is the case we can
// detect.
#include <cstring>

#include "platform/posix/internal.h"

int WINAPI lstrlenA(LPCSTR s) { return s ? static_cast<int>(std::strlen(s)) : 0; }

LPSTR WINAPI lstrcpyA(LPSTR to, LPCSTR from) {
  if (!to || !from) return nullptr;
  // memmove: callers may copy a string onto itself.
  std::memmove(to, from, std::strlen(from) + 1);
  return to;
}

LPSTR WINAPI lstrcatA(LPSTR to, LPCSTR from) {
  if (!to || !from) return nullptr;
  const size_t n = std::strlen(to);
  std::memmove(to + n, from, std::strlen(from) + 1);
  return to;
}

// The layer's ANSI code page is 932.
BOOL WINAPI IsDBCSLeadByte(BYTE byte) { return platform::IsCp932Lead(byte) ? TRUE : FALSE; }
