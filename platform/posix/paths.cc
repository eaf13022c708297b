// Win32 paths to host paths. The bytes are decoded from code page 932 as a
// whole before any separator is looked for: the second byte of a
// double-byte character may be 0x5C ('\'), as in ソ (0x83 0x5C), and then
// belongs to the character: it is no separator.
#include <cstdlib>

#include "internal.h"

namespace platform {
namespace internal {

bool ToHostPath(const char* win32Path, std::string* host) {
  if (!win32Path || !*win32Path) return false;
  std::string path;
  if (!Cp932ToUtf8(win32Path, &path)) return false;
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  const bool hasDrive = path.size() >= 2 && path[1] == ':' &&
                        ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
  if (!hasDrive) {
    *host = std::move(path);
    return true;
  }
  // "X:" is the directory named by PLOVIK_DRIVE_X, or the host root. A path
  // relative to a drive's current directory ("C:foo") is taken from its
  // root, since the layer keeps no per-drive current directory.
  char var[] = "PLOVIK_DRIVE_X";
  var[sizeof var - 2] = static_cast<char>(path[0] & ~0x20);
  const char* root = std::getenv(var);
  std::string base = root ? root : "";
  while (!base.empty() && base.back() == '/') base.pop_back();
  size_t rest = 2;
  while (rest < path.size() && path[rest] == '/') ++rest;
  *host = base + "/" + path.substr(rest);
  return true;
}

}  // namespace internal
}  // namespace platform
