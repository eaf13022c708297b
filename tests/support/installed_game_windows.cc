// Windows (Wine): the scratch directory is reached by its own path and the
// key is written into the current user's registry.
#include "platform/win32.h"
#include "tests/seam/seam.h"
#include "tests/support/code_page.h"
#include "tests/support/installed_game.h"
#include "tests/support/release_facts.h"

namespace testing_support {
namespace {
// The A calls take ANSI bytes, so the key path is converted to code page 932.
std::string KeyPath() { return ToCp932(release_facts::KeyPath()); }
}  // namespace

InstalledGame::InstalledGame() { MakeDirectories(); }

InstalledGame::~InstalledGame() = default;

void InstalledGame::WriteKey(const std::vector<Value>& values) const {
  // Removes the key first, so that only the given values remain.
  RemoveKey();
  HKEY key = nullptr;
  if (RegCreateKeyExA(HKEY_CURRENT_USER, KeyPath().c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                      &key, nullptr) != ERROR_SUCCESS) {
    return;
  }
  for (const auto& [name, value] : values) {
    // REG_SZ data must include its terminating null, hence size plus one.
    RegSetValueExA(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>(value.size() + 1));
  }
  // Closes through Real, so the close passes no seam: no armed RegCloseKey fault fires, and the
  // close is neither counted nor recorded.
  seam::Real("RegCloseKey", &RegCloseKey)(key);
}

void InstalledGame::AddBinaryValue(const std::string& name, const std::string& bytes) const {
  HKEY key = nullptr;
  // Opens through Real as well, so an armed RegOpenKeyExA fault cannot hit this setup. If the key
  // is absent, nothing is added.
  if (seam::Real("RegOpenKeyExA", &RegOpenKeyExA)(HKEY_CURRENT_USER, KeyPath().c_str(), 0,
                                                  KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) {
    return;
  }
  // REG_BINARY takes exactly the given bytes, with no terminator added.
  RegSetValueExA(key, name.c_str(), 0, REG_BINARY, reinterpret_cast<const BYTE*>(bytes.data()),
                 static_cast<DWORD>(bytes.size()));
  seam::Real("RegCloseKey", &RegCloseKey)(key);
}

void InstalledGame::RemoveKey() const { RegDeleteKeyA(HKEY_CURRENT_USER, KeyPath().c_str()); }

}  // namespace testing_support
