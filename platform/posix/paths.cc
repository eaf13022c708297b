// Win32 paths to host paths, as Wine (and Windows) read them. The bytes
// are decoded from code page 932 as the ANSI calls decode them before any
// separator is looked for: the second byte of a double-byte character may
// be 0x5C ('\'), as in ソ (0x83 0x5C), and then belongs to the character.
//
// A path is made whole first, its names only then judged: '/' is '\',
// "." goes, ".." takes away the name before it (never the drive's root),
// a directory's name loses one trailing dot, the last name every trailing
// dot and space. Only then does a name holding a character Win32 forbids
// (<>"|?* and the control characters) name nothing, though the host may
// have it; only the last name of a search may hold '*' and '?'. Wine lets
// ':' pass (it keeps no streams), and so does the layer. A name left
// reading "." or ".." names nothing; a last name trimmed away leaves a
// directory's path, as does one ending in '\', ".", ".." or a bare "X:".
//
// Only mapped drives lead anywhere on the host, as under Wine: a path on a
// drive with no mapping and a UNC path ("\\server\share") are not found.
// "\\.\X:\..." (or with '/') is made whole like any path, its drive a
// name like the others: ".." past it leaves the drive for the name after
// it, which must name a drive again, and ".." above "\\.\" stays there.
// "\\?\X:\..." is taken as it stands, so '/', an empty name, "." and ".."
// in it and a trailing dot or space name nothing. The current directory is
// the host's, on the drive whose directory holds it (the deepest such
// directory; of drives sharing it, the first letter). A rooted path
// ("\Games") lies on that drive, or on C: when the current directory is
// on none, as it does for a program Wine starts from another; a relative
// path then leads nowhere. Names match in any letter case.
#include <dirent.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "platform/posix/case_fold.h"
#include "platform/posix/internal.h"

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

// Makes the names of `path` after `from` whole onto `parts` (see above): a
// ".." with no name before it stays at the root. `directory` is set when
// the result is a directory's path.
void MakeWhole(const std::string& path, size_t from, bool* directory,
               std::vector<std::string>* parts) {
  *directory = from == path.size();
  for (size_t start = from; start <= path.size();) {
    size_t end = start;
    while (end < path.size() && !IsSeparator(path[end])) ++end;
    const bool last = end == path.size();
    std::string part = path.substr(start, end - start);
    start = end + 1;
    if (part.empty()) {
      *directory = *directory || last;
    } else if (part == "." || part == "..") {
      if (part == ".." && !parts->empty()) parts->pop_back();
    } else {
      part = Trimmed(part, last);
      if (part.empty()) {
        *directory = true;  // a last name of dots and spaces only
      } else {
        parts->push_back(part);
      }
    }
  }
}

// Whether the names made whole may be looked up: none reads "." or ".."
// or holds a forbidden character (see `pattern` above).
bool Admissible(const std::vector<std::string>& parts, bool pattern) {
  for (size_t i = 0; i < parts.size(); ++i) {
    if (parts[i] == "." || parts[i] == ".." ||
        HasForbiddenCharacter(parts[i], pattern && i + 1 == parts.size())) {
      return false;
    }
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
// with a closing '/' for a directory's path.
std::string Joined(const DriveRoot& root, const std::vector<std::string>& parts, bool directory) {
  std::string result = root.host;
  for (const std::string& part : parts) result += "/" + MatchingEntry(result, part);
  if (parts.empty() || directory) result += "/";
  return result;
}

bool IsDrive(const std::string& name) {
  return name.size() == 2 && IsDriveLetter(name[0]) && name[1] == ':';
}

// A device path, "\\?\X:\..." or "\\.\X:\..." (path[3] is past the
// prefix); false when it names no directory or file of a mapped drive.
bool DevicePathToHost(const std::string& path, bool pattern, std::string* host, bool* atRoot) {
  std::vector<std::string> parts;
  bool directory = false;
  if (path.compare(0, 4, "\\\\?\\") == 0) {
    for (size_t start = 4; start <= path.size();) {
      size_t end = path.find('\\', start);
      if (end == std::string::npos) end = path.size();
      const std::string part = path.substr(start, end - start);
      start = end + 1;
      // Empty names are refused but at the end and, as Wine reads them,
      // right after the drive.
      if (part.empty() && (end == path.size() || parts.size() == 1) && !parts.empty()) {
        directory = directory || end == path.size();
      } else if (part.empty() || part.find('/') != std::string::npos) {
        return false;
      } else {
        parts.push_back(part);
      }
    }
  } else {
    MakeWhole(path, 4, &directory, &parts);
  }
  // A volume ("\\.\C:") or another device leads to no file.
  if (parts.size() < 2 && !(parts.size() == 1 && directory)) return false;
  if (!IsDrive(parts[0])) return false;
  DriveRoot root;
  if (!FindDriveRoot(Upper(parts[0][0]), &root)) return false;
  parts.erase(parts.begin());
  if (!Admissible(parts, pattern)) return false;
  *host = Joined(root, parts, directory);
  if (atRoot) *atRoot = parts.size() <= 1;
  return true;
}

}  // namespace

bool ToHostPath(const char* win32Path, std::string* host, bool pattern, bool* atRoot) {
  if (!win32Path || !*win32Path) return false;
  const std::string path = Cp932ToUtf8AsAnsiCalls(win32Path);
  if (path.empty()) return false;
  if (path.size() >= 4 && IsSeparator(path[0]) && IsSeparator(path[1]) &&
      (path[2] == '.' || path[2] == '?') && IsSeparator(path[3])) {
    return DevicePathToHost(path, pattern, host, atRoot);
  }
  const bool hasDrive = path.size() >= 2 && path[1] == ':' && IsDriveLetter(path[0]);
  const size_t rest = hasDrive ? 2 : 0;
  const bool rooted = rest < path.size() && IsSeparator(path[rest]);
  // UNC paths lead to no directory here.
  if (!hasDrive && rooted && path.size() >= 2 && IsSeparator(path[1])) return false;

  // Only a path without its drive or its root depends on the current directory.
  CurrentDirectory current;
  const bool hasCurrent = (!hasDrive || !rooted) && FindCurrentDirectory(&current);
  if (!hasDrive && !rooted && !hasCurrent) return false;
  const char drive = hasDrive ? Upper(path[0]) : hasCurrent ? current.drive : 'C';
  std::vector<std::string> parts;
  // Relative to the current directory: "rel" on its drive, "X:rel" when X:
  // is that drive (the layer keeps no other drive's directory).
  if (!rooted && hasCurrent && current.drive == drive) parts = current.parts;
  DriveRoot root;
  if (!FindDriveRoot(drive, &root)) return false;
  bool directory = false;
  MakeWhole(path, rooted ? rest + 1 : rest, &directory, &parts);
  if (!Admissible(parts, pattern)) return false;
  *host = Joined(root, parts, directory);
  if (atRoot) *atRoot = parts.size() <= 1;
  return true;
}

}  // namespace internal
}  // namespace platform
