// Where a Win32 path lands on the host, stated apart from the layer, for
// the fuzzers' oracles. The text is decoded from code page 932 before
// separators ('\', '/') are looked for.
//
// - A UNC path ("\\server\share") and a path on an unmapped drive lead
//   nowhere; so does a relative path when the current directory lies on no
//   drive.
// - "X:rel" is relative to the current directory only on its own drive,
//   else to X:'s root; a rooted path without a drive lies on the current
//   directory's drive, or C:.
// - "." stays and ".." goes up, never above the drive's root; a
//   directory's name loses one trailing dot, the last name every trailing
//   dot and space, and a name that then reads "." or ".." names nothing.
// - A device path "\\.\X:\..." (or with '/') is made whole the same way,
//   except that ".." above X:'s root names nothing; "\\?\X:\..." is taken
//   as it stands, split only at '\': '/', "." or ".." in it name nothing
//   and no name is trimmed.
// - A name holding a character Win32 forbids (<>"|*? and the control
//   characters) names nothing; ':' passes.
// - Each name is the entry the host has in another ASCII letter case, when
//   there is no exact one; a directory path (ending in a separator, or the
//   root) ends in '/'.
#pragma once

#include <dirent.h>
#include <sys/stat.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/fuzz/iconv_text.h"

namespace path_rules {

struct Drives {
  std::string roots[26];                  // host directory of drive 'A' + i; empty: unmapped
  int current = -1;                       // the current directory's drive, -1 for none
  std::vector<std::string> currentNames;  // the current directory below its root
};

inline std::string FoldAscii(std::string name) {
  for (char& c : name) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
  return name;
}

// The entry of `directory` that `name` names: itself when there is one,
// else one whose name differs only in ASCII letter case, else the name.
inline std::string Entry(const std::string& directory, const std::string& name) {
  struct stat st;
  if (lstat((directory + "/" + name).c_str(), &st) == 0) return name;
  std::string found = name;
  if (DIR* listing = opendir(directory.c_str())) {
    while (const dirent* entry = readdir(listing)) {
      if (FoldAscii(entry->d_name) == FoldAscii(name)) {
        found = entry->d_name;
        break;
      }
    }
    closedir(listing);
  }
  return found;
}

inline bool Forbidden(const std::string& name) {
  for (char c : name) {
    if (static_cast<unsigned char>(c) < 0x20 || std::strchr("<>\"|*?", c) != nullptr) return true;
  }
  return false;
}

inline int DriveOf(char letter) {
  if (letter >= 'A' && letter <= 'Z') return letter - 'A';
  if (letter >= 'a' && letter <= 'z') return letter - 'a';
  return -1;
}

// Where `win32` lands under `drives`: false when it leads nowhere.
inline bool HostPath(const std::string& win32, const Drives& drives, std::string* host) {
  std::string text;
  if (win32.empty() || !fuzz_text::Convert("UTF-8", "CP932", win32, &text)) return false;
  auto separator = [](char c) { return c == '\\' || c == '/'; };
  std::vector<std::string> names;
  int drive = -1;
  size_t at = 0;
  bool device = false;
  bool verbatim = false;
  if (text.size() >= 4 && separator(text[0]) && separator(text[1]) &&
      (text[2] == '.' || text[2] == '?') && separator(text[3])) {
    verbatim = text.compare(0, 4, "\\\\?\\") == 0;
    if (text.size() < 7 || DriveOf(text[4]) < 0 || text[5] != ':' ||
        !(verbatim ? text[6] == '\\' : separator(text[6]))) {
      return false;
    }
    device = true;
    drive = DriveOf(text[4]);
    at = 7;
  } else {
    const bool hasDrive = text.size() >= 2 && text[1] == ':' && DriveOf(text[0]) >= 0;
    at = hasDrive ? 2 : 0;
    const bool rooted = at < text.size() && separator(text[at]);
    if (!hasDrive && rooted && text.size() >= 2 && separator(text[1])) return false;  // UNC
    drive = hasDrive ? DriveOf(text[0]) : drives.current >= 0 ? drives.current : 2;
    if (!rooted) {
      if (!hasDrive && drives.current < 0) return false;
      if (drive == drives.current) names = drives.currentNames;
    }
  }
  if (drives.roots[drive].empty()) return false;
  while (at <= text.size()) {
    size_t end = at;
    while (end < text.size() && (verbatim ? text[end] != '\\' : !separator(text[end]))) ++end;
    std::string name = text.substr(at, end - at);
    const bool last = end == text.size();
    at = end + 1;
    if (Forbidden(name)) return false;
    if (verbatim) {
      if (name == "." || name == ".." || name.find('/') != std::string::npos) return false;
      if (!name.empty()) names.push_back(name);
      continue;
    }
    if (name == ".") continue;
    if (name == "..") {
      if (names.empty() && device) return false;
      if (!names.empty()) names.pop_back();
      continue;
    }
    if (last) {
      while (!name.empty() && (name.back() == '.' || name.back() == ' ')) name.pop_back();
    } else if (!name.empty() && name.back() == '.') {
      name.pop_back();
    }
    if (name == "." || name == "..") return false;
    if (!name.empty()) names.push_back(name);
  }
  *host = drives.roots[drive];
  for (const std::string& name : names) *host += "/" + Entry(*host, name);
  if (names.empty() || separator(text.back())) *host += "/";
  return true;
}

}  // namespace path_rules
