// HKEY_CURRENT_USER as the layer holds it: keys with their values, names
// and string data in code page 932 as the ANSI functions hand them out.
// Both registry readers (regedit_export.h, wine_registry_file.h) fill it.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/win32.h"

namespace platform {
namespace internal {

struct RegistryValue {
  std::string name;  // empty for the default value
  DWORD type = REG_NONE;
  std::string data;  // REG_SZ data includes its terminating zero
  // Where the value was read (1-based), and whether its text had a form in
  // code page 932; where it had none, the data holds '?' in its place.
  size_t line = 0;
  bool representable = true;
};

struct RegistryKey {
  std::string path;  // relative to HKEY_CURRENT_USER, '\'-separated
  std::vector<RegistryValue> values;
};

using RegistryKeys = std::vector<RegistryKey>;

// Registry names compare without regard to ASCII case; the bytes of a
// double-byte character compare exactly.
bool EqualNoCase(const std::string& a, const std::string& b);
// True when `path` is `key` itself or lies below it.
bool IsAtOrBelow(const std::string& path, const std::string& key);

// The key at `path`, made (without values) when there is none.
RegistryKey* FindOrAddKey(RegistryKeys* keys, const std::string& path);
// Removes the key at `path` and every key below it.
void RemoveKeyTree(RegistryKeys* keys, const std::string& path);
// The value of `key` named `name`, made (without data) when there is none.
RegistryValue* FindOrAddValue(RegistryKey* key, const std::string& name);
void RemoveValue(RegistryKey* key, const std::string& name);

// What both readers share: whether data of `type` is text (converted to
// the ANSI code page), a hex digit's value (-1 for none), and the lines of
// `text`, split at '\n', each without a closing '\r'.
bool IsStringType(DWORD type);
int HexDigit(char c);
std::vector<std::string> SplitLines(const std::string& text);

}  // namespace internal
}  // namespace platform
