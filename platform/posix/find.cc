// FindFirstFileA: the entry a name or a pattern in its last component
// ('*', '?') designates. With no FindNextFileA in the program's API a search
// yields a single entry, the first in the order NTFS lists a directory: "."
// and ".." first (a drive's root has neither), then names in ascending
// order.
#include <dirent.h>
#include <errno.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/posix/case_fold.h"
#include "platform/posix/internal.h"

namespace {

using platform::internal::Kind;
using platform::internal::Object;

struct Find : Object {
  Find() : Object(Kind::Find) {}
};

// Past the character at `s`: a UTF-8 one whole, any other byte alone.
const char* Next(const char* s) {
  const std::string rest(s, std::min<size_t>(std::strlen(s), 4));
  size_t at = 0;
  uint32_t cp;
  return s + (platform::DecodeUtf8(rest, &at, &cp) ? at : 1);
}

// Win32 wildcard match on UTF-8 names folded to one letter case: '*' any
// run, '?' one character.
bool WildcardMatch(const char* p, const char* s) {
  if (std::strcmp(p, "*.*") == 0) return true;
  while (*p) {
    if (*p == '*') {
      while (*p == '*') ++p;
      if (!*p) return true;
      for (; *s; s = Next(s)) {
        if (WildcardMatch(p, s)) return true;
      }
      return false;
    }
    if (!*s) return false;
    if (*p == '?') {
      ++p;
      s = Next(s);
      continue;
    }
    if (*p != *s) return false;
    ++p;
    ++s;
  }
  return !*s;
}

// Whether a host name is one Win32 could give a file: one holding a
// character Win32 forbids is listed under no name here.
bool IsWin32Name(const char* name) {
  for (const char* c = name; *c; ++c) {
    if (static_cast<unsigned char>(*c) < 0x20 || std::strchr("<>\"|*?\\", *c) != nullptr) {
      return false;
    }
  }
  return true;
}

// The names in `dir` matching `pattern`, as code page 932 bytes paired with
// the host name, in listing order (`root`: of a drive's root). Names with
// no code page 932 form cannot be reported through the ANSI API and are
// passed over.
std::vector<std::pair<std::string, std::string>> Matches(const std::string& dir,
                                                         const std::string& pattern, bool root) {
  std::vector<std::pair<std::string, std::string>> found;
  DIR* d = opendir(dir.c_str());
  if (!d) return found;
  const std::string folded = platform::internal::FoldCase(pattern);
  while (const struct dirent* e = readdir(d)) {
    const bool dots = std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0;
    std::string ansi;
    if (!(root && dots) && IsWin32Name(e->d_name) &&
        WildcardMatch(folded.c_str(), platform::internal::FoldCase(e->d_name).c_str()) &&
        platform::Utf8ToCp932(e->d_name, &ansi)) {
      found.emplace_back(ansi, e->d_name);
    }
  }
  closedir(d);
  auto rank = [](const std::string& n) { return n == "." ? 0 : n == ".." ? 1 : 2; };
  std::sort(found.begin(), found.end(), [&](const auto& a, const auto& b) {
    if (rank(a.second) != rank(b.second)) return rank(a.second) < rank(b.second);
    return a.first < b.first;
  });
  return found;
}

}  // namespace

HANDLE WINAPI FindFirstFileA(LPCSTR path, LPWIN32_FIND_DATAA data) {
  std::string host;
  bool atRoot = false;
  if (!platform::internal::HostPathOfCall(path, &host, true, &atRoot)) {
    return INVALID_HANDLE_VALUE;
  }
  // Each refusal from here on names the path and where it led.
  auto refused = [&](int error) {
    platform::internal::NoteHostError(path, host, error);
    return INVALID_HANDLE_VALUE;
  };
  if (!data) return refused(EINVAL);
  const size_t slash = host.rfind('/');
  const std::string dir = slash == std::string::npos ? "./" : host.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? host : host.substr(slash + 1);
  // "dir\" names no entry.
  if (name.empty()) return refused(ENOENT);
  std::string ansi, entry;
  if (name.find_first_of("*?") != std::string::npos) {
    const auto found = Matches(dir, name, atRoot);
    if (found.empty()) return refused(ENOENT);
    ansi = found.front().first;
    entry = found.front().second;
  } else if (platform::Utf8ToCp932(name, &ansi)) {
    entry = name;
  } else {
    return refused(ENOENT);
  }
  struct stat st;
  if (stat((dir + entry).c_str(), &st) != 0) return refused(errno);
  if (ansi.size() >= MAX_PATH) return refused(ENAMETOOLONG);
  std::memset(data, 0, sizeof *data);
  data->dwFileAttributes = platform::internal::AttributesOf(st);
  data->ftCreationTime = platform::internal::CreationTimeOf(-1, (dir + entry).c_str(), st);
  data->ftLastAccessTime = platform::internal::ToFileTime(st.st_atim);
  data->ftLastWriteTime = platform::internal::ToFileTime(st.st_mtim);
  if (!S_ISDIR(st.st_mode)) {
    const uint64_t size = static_cast<uint64_t>(st.st_size);
    data->nFileSizeHigh = static_cast<DWORD>(size >> 32);
    data->nFileSizeLow = static_cast<DWORD>(size);
  }
  std::memcpy(data->cFileName, ansi.data(), ansi.size());
  Find* find = new Find();
  platform::internal::Register(find);
  return find;
}

BOOL WINAPI FindClose(HANDLE handle) {
  Object* find = platform::internal::Lookup(handle, Kind::Find);
  if (!find) {
    platform::internal::NoteHandleError(nullptr, EBADF);
    return FALSE;
  }
  platform::internal::Unregister(find);
  delete static_cast<Find*>(find);
  return TRUE;
}
