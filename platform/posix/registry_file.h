// The contents of a registry export file ("REGEDIT4" or "Windows Registry
// Editor Version 5.00"), as the keys under HKEY_CURRENT_USER it describes.
#pragma once

#include <string>
#include <vector>

#include "platform/win32.h"

namespace platform {
namespace internal {

struct RegistryValue {
  std::string name;  // code page 932; empty for the default value
  DWORD type;
  std::string data;  // REG_SZ data includes its terminating zero
};

struct RegistryKey {
  std::string path;  // code page 932, relative to HKEY_CURRENT_USER, '\'-separated
  std::vector<RegistryValue> values;
};

// Parses an export file's bytes (code page 932, UTF-8 or UTF-16LE with a
// byte order mark). Keys of other roots are skipped. False when the bytes
// are not a registry export (`problem` empty) or its text does not convert
// to code page 932 (`problem` says so). A malformed line is skipped and the
// first one is described in `problem` ("line 7: unterminated string").
bool ParseRegistryFile(const std::string& bytes, std::vector<RegistryKey>* keys,
                       std::string* problem = nullptr);

// The lines of `text`, split at '\n', each without a closing '\r'.
std::vector<std::string> SplitLines(const std::string& text);

// Registry names compare without regard to ASCII case; the bytes of a
// double-byte character compare exactly.
bool EqualNoCase(const std::string& a, const std::string& b);
// True when `path` is `key` itself or lies below it.
bool IsAtOrBelow(const std::string& path, const std::string& key);

}  // namespace internal
}  // namespace platform
