// Windows (Wine): the scratch directory is reached by its own path and the
// key is written into the current user's registry.
#include "platform/win32.h"
#include "tests/seam/seam.h"
#include "tests/support/release_facts.h"
#include "tests/updater/installed_game.h"

namespace installed_game {
namespace {
// The fixture's key path is UTF-8, while the A registry calls here take code page 932 bytes.
std::string KeyPath() { return ToCp932(release_facts::KeyPath()); }
}  // namespace

std::string Root(const testing_support::ScratchDir& dir) { return dir.PathOf(""); }

void WriteKey(const testing_support::ScratchDir& dir,
              const std::vector<std::pair<std::string, std::string>>& values) {
  // Deleting first keeps values from an earlier call from lingering beside the new ones.
  RemoveKey(dir);
  HKEY key = nullptr;
  if (RegCreateKeyExA(HKEY_CURRENT_USER, KeyPath().c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                      &key, nullptr) != ERROR_SUCCESS) {
    // If the key cannot be created, no values are written.
    return;
  }
  for (const auto& [name, value] : values) {
    RegSetValueExA(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>(value.size() + 1));
  }
  seam::Real("RegCloseKey", &RegCloseKey)(key);
}

// The key is opened, not created, so WriteKey must have made it; if the open fails, nothing is
// added.
void AddBinaryValue(const testing_support::ScratchDir&, const std::string& name,
                    const std::string& bytes) {
  HKEY key = nullptr;
  if (seam::Real("RegOpenKeyExA", &RegOpenKeyExA)(HKEY_CURRENT_USER, KeyPath().c_str(), 0,
                                                  KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) {
    return;
  }
  RegSetValueExA(key, name.c_str(), 0, REG_BINARY, reinterpret_cast<const BYTE*>(bytes.data()),
                 static_cast<DWORD>(bytes.size()));
  seam::Real("RegCloseKey", &RegCloseKey)(key);
}

bool IsLeadByte(unsigned char byte) { return IsDBCSLeadByteEx(932, byte) != FALSE; }

void RemoveKey(const testing_support::ScratchDir&) {
  // The result is ignored, so removing a key that is not there reports nothing.
  RegDeleteKeyA(HKEY_CURRENT_USER, KeyPath().c_str());
}

std::string ToCp932(const std::string& utf8) {
  // Each UTF-8 byte yields at most one UTF-16 unit, so utf8.size() units are enough; the length is
  // then cut to the count returned, which is 0 if conversion fails.
  std::wstring wide(utf8.size(), L'\0');
  wide.resize(MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()),
                                  wide.data(), static_cast<int>(wide.size())));
  // Each UTF-16 unit becomes at most two code page 932 bytes, and the string is then cut to the
  // count written.
  std::string out(wide.size() * 2, '\0');
  out.resize(WideCharToMultiByte(932, 0, wide.data(), static_cast<int>(wide.size()), out.data(),
                                 static_cast<int>(out.size()), nullptr, nullptr));
  return out;
}

}  // namespace installed_game
