// The path probe under Wine (or Windows): files are named by the DOS path
// Wine gives their handle, which a driver maps back through the prefix's
// drive links.
//
//   path_probe [INPUT]    INPUT a file of lines (a DOS path), else stdin
#include <string>

#include "tests/paths/path_probe.h"

namespace path_probe {
namespace {

std::string Utf8(const wchar_t* text) {
  const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (size <= 0) return "";
  std::string out(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, &out[0], size, nullptr, nullptr);
  out.pop_back();
  return out;
}

using FinalPathFunction = DWORD(WINAPI*)(HANDLE, LPWSTR, DWORD, DWORD);

// GetFinalPathNameByHandleW, looked up: the 32-bit headers declare it for
// Vista and later only.
FinalPathFunction FinalPath() {
  static const auto function = reinterpret_cast<FinalPathFunction>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleA("kernel32.dll"), "GetFinalPathNameByHandleW")));
  return function;
}

}  // namespace

bool OpenedFile(HANDLE file, std::string* where) {
  wchar_t name[4096];
  const DWORD length = FinalPath() ? FinalPath()(file, name, 4096, 0) : 0;
  if (length == 0 || length >= 4096) return false;
  *where = Utf8(name);
  return true;
}

bool FoundEntry(const char* path, const WIN32_FIND_DATAA& found, std::string* where) {
  // The directory searched is the path made whole up to its last name; the
  // entry is opened there by the name the search gave.
  char full[4096];
  char* last = nullptr;
  const DWORD length = GetFullPathNameA(path, sizeof full, full, &last);
  if (length == 0 || length >= sizeof full || last == nullptr) return false;
  const std::string entry = std::string(full, static_cast<size_t>(last - full)) + found.cFileName;
  HANDLE handle =
      CreateFileA(entry.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  const bool named = OpenedFile(handle, where);
  CloseHandle(handle);
  return named;
}

std::string Resolved(const char* path) {
  char full[4096];
  const DWORD length = GetFullPathNameA(path, sizeof full, full, nullptr);
  return length == 0 || length >= sizeof full ? "" : std::string(full);
}

bool ChangeDirectory(const std::string& win32, const std::string&) {
  return SetCurrentDirectoryA(win32.c_str()) != FALSE;
}

}  // namespace path_probe

int main(int argc, char** argv) { return path_probe::Main(argc, argv); }
