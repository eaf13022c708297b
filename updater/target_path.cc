#include "updater/target_path.h"

namespace {
// Lead bytes of code page 932's double-byte characters.
bool IsLeadByte(BYTE byte) {
  return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}
}  // namespace

bool EndsWithBackslash(LPCSTR text) {
  bool lastIsBackslash = false;
  for (const BYTE* at = reinterpret_cast<const BYTE*>(text); *at != 0;) {
    if (IsLeadByte(*at) && at[1] != 0) {
      lastIsBackslash = false;
      at += 2;
    } else {
      lastIsBackslash = *at == '\\';
      at += 1;
    }
  }
  return lastIsBackslash;
}

bool BuildTargetPath(LPCSTR directory, LPCSTR fileName, LPSTR path, int pathSize) {
  const int directoryLength = lstrlenA(directory);
  const bool separator =
      fileName[0] != '\\' && directoryLength > 0 && !EndsWithBackslash(directory);
  const int length = directoryLength + (separator ? 1 : 0) + lstrlenA(fileName);
  if (length >= pathSize) {
    path[0] = '\0';
    return false;
  }
  lstrcpyA(path, directory);
  if (separator) lstrcatA(path, "\\");
  lstrcatA(path, fileName);
  return true;
}
