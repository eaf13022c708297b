// Win32 paths to host paths. The bytes are decoded from code page 932 as a
// whole before any separator is looked for: the second byte of a
// double-byte character may be 0x5C ('\'), as in ソ (0x83 0x5C), and then
// belongs to the character: it is no separator.
//
// Only mapped drives lead anywhere on the host: a path on a drive with no
// mapping and a UNC path ("\\server\share") are not found, a rooted path
// ("\Games") lies on drive C:, and ".." stops at the drive's root, as in
// Windows. A path without drive or root is relative to the host's current
// directory.
#include <dirent.h>
#include <sys/stat.h>

#include <vector>

#include "case_fold.h"
#include "host_setup.h"
#include "internal.h"

namespace platform {
namespace internal {
namespace {

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

bool IsDriveLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// The components of `path` after `from`, with "." dropped and ".." taking
// away the one before it (never more than there are).
std::vector<std::string> Components(const std::string& path, size_t from) {
  std::vector<std::string> parts;
  size_t start = from;
  while (start <= path.size()) {
    size_t end = start;
    while (end < path.size() && !IsSeparator(path[end])) ++end;
    const std::string part = path.substr(start, end - start);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    start = end + 1;
  }
  return parts;
}

// The entry of `dir` whose name equals `name` without regard to case, as
// Wine finds names in a prefix; `name` itself when none does.
std::string MatchingEntry(const std::string& dir, const std::string& name) {
  struct stat st;
  if (lstat((dir + "/" + name).c_str(), &st) == 0) return name;
  DIR* listing = opendir(dir.empty() ? "/" : dir.c_str());
  if (!listing) return name;
  const std::string wanted = FoldCase(name);
  std::string found = name;
  while (const dirent* entry = readdir(listing)) {
    if (FoldCase(entry->d_name) == wanted) {
      found = entry->d_name;
      break;
    }
  }
  closedir(listing);
  return found;
}

}  // namespace

bool ToHostPath(const char* win32Path, std::string* host) {
  if (!win32Path || !*win32Path) return false;
  std::string path;
  if (!Cp932ToUtf8(win32Path, &path)) return false;
  const bool hasDrive = path.size() >= 2 && path[1] == ':' && IsDriveLetter(path[0]);
  const bool rooted = !hasDrive && IsSeparator(path[0]);
  if (!hasDrive && !rooted) {
    for (char& c : path) {
      if (c == '\\') c = '/';
    }
    *host = std::move(path);
    return true;
  }
  // UNC paths and device paths ("\\.\", "\\?\") lead to no directory here.
  if (rooted && path.size() >= 2 && IsSeparator(path[1])) return false;
  DriveRoot root;
  if (!FindDriveRoot(hasDrive ? path[0] : 'C', &root)) return false;
  // "C:foo" is taken from the drive's root, since the layer keeps no
  // per-drive current directory.
  std::string result = root.host;
  const std::vector<std::string> parts = Components(path, hasDrive ? 2 : 0);
  for (const std::string& part : parts) {
    result += "/" + (root.foldsCase ? MatchingEntry(result, part) : part);
  }
  const bool trailingSeparator = IsSeparator(path.back()) && !parts.empty();
  if (parts.empty() || trailingSeparator) result += "/";
  *host = std::move(result);
  return true;
}

}  // namespace internal
}  // namespace platform
