// Win32 paths to host paths. The bytes are decoded from code page 932 as a
// whole before any separator is looked for: the second byte of a
// double-byte character may be 0x5C ('\'), as in ソ (0x83 0x5C), and then
// belongs to the character: it is no separator.
//
// Only mapped drives lead anywhere on the host, as under Wine: a path on a
// drive with no mapping and a UNC path ("\\server\share") are not found,
// and ".." stops at the drive's root. A device path leads where its drive
// does: "\\.\X:\..." (or with '/') is made whole like any path, but ".."
// above X: leaves the drive and finds nothing; "\\?\X:\..." is taken as
// it stands, so '/', "." and ".." in it and a trailing dot or space name
// nothing. A name holding a character Win32 forbids (<>"|?* and the
// control characters) names nothing either, though the host may have it;
// only the last name of a search may hold '*' and '?'. Wine lets ':' pass
// (it keeps no streams), and so does the layer. The
// current directory is the host's, on the drive whose directory holds it
// (the deepest such directory; of drives sharing it, the first letter). A
// rooted path ("\Games") lies on that drive, or on C: when the current
// directory is on none; a relative path then leads nowhere. Names match in
// any letter case. As under Wine, a directory's name loses one trailing
// dot, and the last name every trailing dot and space; a name that then
// reads "." or ".." names nothing.
#include <dirent.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "case_fold.h"
#include "internal.h"

namespace platform {
namespace internal {
namespace {

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

bool IsDriveLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Whether `name` holds a character no Win32 name may hold; '*' and '?' are
// let through where `pattern` is set.
bool HasForbiddenCharacter(const std::string& name, bool pattern) {
  for (char c : name) {
    if (static_cast<unsigned char>(c) < 0x20 || std::strchr("<>\"|", c) != nullptr ||
        (!pattern && (c == '*' || c == '?'))) {
      return true;
    }
  }
  return false;
}

char Upper(char c) { return static_cast<char>(c & ~0x20); }

// A name as Win32 passes it on: a directory's without one trailing dot,
// the last one without any trailing dots and spaces.
std::string Trimmed(std::string name, bool last) {
  if (!last) {
    if (!name.empty() && name.back() == '.') name.pop_back();
    return name;
  }
  while (!name.empty() && (name.back() == '.' || name.back() == ' ')) name.pop_back();
  return name;
}

// Adds the components of `path` after `from` to `parts`: "." dropped, ".."
// taking away the one before it (never more than there are, or, unless
// `rootStops`, false when there is none). False when a name holds a
// forbidden character (see `pattern` above) or a trimmed name reads "." or
// "..", which no file bears.
bool AddComponents(const std::string& path, size_t from, bool rootStops, bool pattern,
                   std::vector<std::string>* parts) {
  size_t start = from;
  while (start <= path.size()) {
    size_t end = start;
    while (end < path.size() && !IsSeparator(path[end])) ++end;
    const std::string part = path.substr(start, end - start);
    if (HasForbiddenCharacter(part, pattern && end == path.size())) return false;
    if (part == "..") {
      if (parts->empty() && !rootStops) return false;
      if (!parts->empty()) parts->pop_back();
    } else if (part != ".") {
      const std::string name = Trimmed(part, end == path.size());
      if (name == "." || name == "..") return false;
      if (!name.empty()) parts->push_back(name);
    }
    start = end + 1;
  }
  return true;
}

// The entry of `dir` whose name equals `name` without regard to case, as
// Wine finds names; `name` itself when none does.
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

struct CurrentDirectory {
  char drive;
  std::vector<std::string> parts;  // below the drive's root, host names
};

// The host's current directory on the drives; false when no drive holds it.
bool FindCurrentDirectory(CurrentDirectory* current) {
  char cwd[PATH_MAX];
  if (!getcwd(cwd, sizeof cwd) || cwd[0] != '/') return false;
  struct stat roots[26];
  bool mapped[26];
  for (int i = 0; i < 26; ++i) {
    DriveRoot root;
    mapped[i] = FindDriveRoot(static_cast<char>('A' + i), &root) &&
                stat(root.host.empty() ? "/" : root.host.c_str(), &roots[i]) == 0;
  }
  std::string dir = cwd;
  std::vector<std::string> below;
  for (;;) {
    struct stat st;
    if (stat(dir.empty() ? "/" : dir.c_str(), &st) == 0) {
      for (int i = 0; i < 26; ++i) {
        if (mapped[i] && roots[i].st_dev == st.st_dev && roots[i].st_ino == st.st_ino) {
          current->drive = static_cast<char>('A' + i);
          current->parts.assign(below.rbegin(), below.rend());
          return true;
        }
      }
    }
    if (dir.empty()) return false;
    const size_t slash = dir.rfind('/');
    below.push_back(dir.substr(slash + 1));
    dir.erase(slash);
  }
}

// The host path of `parts` below `root`, each name as the host spells it;
// with a closing '/' when `path` ends in a separator.
std::string Joined(const DriveRoot& root, const std::vector<std::string>& parts,
                   const std::string& path) {
  std::string result = root.host;
  for (const std::string& part : parts) result += "/" + MatchingEntry(result, part);
  const bool trailingSeparator = IsSeparator(path.back()) && !parts.empty();
  if (parts.empty() || trailingSeparator) result += "/";
  return result;
}

// A device path, "\\?\X:\..." or "\\.\X:\..." (path[3] is past the
// prefix); false when it names no directory or file of a mapped drive.
bool DevicePathToHost(const std::string& path, bool pattern, std::string* host) {
  const bool verbatim = path.compare(0, 4, "\\\\?\\") == 0;
  if (path.size() < 7 || !IsDriveLetter(path[4]) || path[5] != ':' ||
      !(verbatim ? path[6] == '\\' : IsSeparator(path[6]))) {
    return false;  // a volume ("\\.\C:") or another device
  }
  DriveRoot root;
  if (!FindDriveRoot(Upper(path[4]), &root)) return false;
  std::vector<std::string> parts;
  if (!verbatim) {
    if (!AddComponents(path, 7, false, pattern, &parts)) return false;
  } else {
    for (size_t start = 7; start < path.size();) {
      size_t end = path.find('\\', start);
      if (end == std::string::npos) end = path.size();
      const std::string part = path.substr(start, end - start);
      if (part == "." || part == ".." || part.find('/') != std::string::npos ||
          HasForbiddenCharacter(part, pattern && end == path.size())) {
        return false;
      }
      if (!part.empty()) parts.push_back(part);
      start = end + 1;
    }
  }
  *host = Joined(root, parts, path);
  return true;
}

}  // namespace

bool ToHostPath(const char* win32Path, std::string* host, bool pattern) {
  if (!win32Path || !*win32Path) return false;
  std::string path;
  if (!Cp932ToUtf8(win32Path, &path)) return false;
  if (path.size() >= 4 && IsSeparator(path[0]) && IsSeparator(path[1]) &&
      (path[2] == '.' || path[2] == '?') && IsSeparator(path[3])) {
    return DevicePathToHost(path, pattern, host);
  }
  const bool hasDrive = path.size() >= 2 && path[1] == ':' && IsDriveLetter(path[0]);
  const size_t rest = hasDrive ? 2 : 0;
  const bool rooted = rest < path.size() && IsSeparator(path[rest]);
  // UNC paths lead to no directory here.
  if (!hasDrive && rooted && path.size() >= 2 && IsSeparator(path[1])) return false;

  // Only a path without its drive or its root depends on the current directory.
  CurrentDirectory current;
  const bool hasCurrent = (!hasDrive || !rooted) && FindCurrentDirectory(&current);
  char drive = hasDrive ? Upper(path[0]) : hasCurrent ? current.drive : 'C';
  std::vector<std::string> parts;
  if (!rooted) {
    // Relative to the current directory: "rel" on its drive, "X:rel" when
    // X: is that drive (the layer keeps no other drive's directory).
    if (!hasDrive && !hasCurrent) return false;
    if (hasCurrent && current.drive == drive) parts = current.parts;
  }
  DriveRoot root;
  if (!FindDriveRoot(drive, &root)) return false;
  if (!AddComponents(path, rest, true, pattern, &parts)) return false;
  *host = Joined(root, parts, path);
  return true;
}

}  // namespace internal
}  // namespace platform
