/*
 * Case-insensitive, code page 932-aware helpers for editing a list of registry keys and their
 * values. Names compare ASCII letters without regard to case and double-byte characters byte for
 * byte, with IsAtOrBelow treating '\' as the separator between key names. The find-or-add
 * functions return the first match without regard to case or append a new entry, and the removals
 * erase matches. The pointers they return point into vectors, so a later append to the same vector
 * may move what they point to.
 */
#include "platform/registry_model.h"

#include "codepage.h"

namespace platform {
namespace internal {
namespace {

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// A lead byte at the string's end counts as one character, so no comparison reads past it.
size_t CharLength(const std::string& s, size_t i) {
  return IsCp932Lead(static_cast<unsigned char>(s[i])) && i + 1 < s.size() ? 2 : 1;
}

// How far `s` matches `prefix` from its start, character by character, or
// npos when it does not.
size_t MatchPrefix(const std::string& s, const std::string& prefix) {
  size_t i = 0;
  while (i < prefix.size()) {
    if (i >= s.size()) return std::string::npos;
    const size_t n = CharLength(prefix, i);
    if (n != CharLength(s, i)) return std::string::npos;
    // Both strings are read at the same index, since matching so far means both have stepped
    // through characters of equal length; "Software" matches "SOFTWARE\Wine" with 8.
    if (n == 2 ? s.compare(i, 2, prefix, i, 2) != 0 : Lower(s[i]) != Lower(prefix[i])) {
      return std::string::npos;
    }
    i += n;
  }
  return i;
}

}  // namespace

bool EqualNoCase(const std::string& a, const std::string& b) {
  // Equal sizes are checked first, so "ab" against "a" fails at once.
  return a.size() == b.size() && MatchPrefix(a, b) == a.size();
}

// The empty key is the root; "Software\Wine" lies below "software", while "SoftwareX" does not.
bool IsAtOrBelow(const std::string& path, const std::string& key) {
  if (key.empty()) return true;
  const size_t n = MatchPrefix(path, key);
  return n != std::string::npos && (n == path.size() || path[n] == '\\');
}

// The first key whose path matches without regard to case is returned; otherwise an empty key is
// appended under the given spelling.
RegistryKey* FindOrAddKey(RegistryKeys* keys, const std::string& path) {
  for (RegistryKey& key : *keys) {
    if (EqualNoCase(key.path, path)) return &key;
  }
  keys->push_back(RegistryKey{path, {}});
  return &keys->back();
}

void RemoveKeyTree(RegistryKeys* keys, const std::string& path) {
  // Erasing from the back keeps the indices still to be visited valid.
  for (size_t k = keys->size(); k-- > 0;) {
    if (IsAtOrBelow((*keys)[k].path, path)) keys->erase(keys->begin() + static_cast<long>(k));
  }
}

RegistryValue* FindOrAddValue(RegistryKey* key, const std::string& name) {
  for (RegistryValue& value : key->values) {
    if (EqualNoCase(value.name, name)) return &value;
  }
  // A new value keeps the default-constructed type and data; only the name is set.
  key->values.emplace_back();
  key->values.back().name = name;
  return &key->values.back();
}

// Only the first match is removed; with no match nothing changes.
void RemoveValue(RegistryKey* key, const std::string& name) {
  for (auto it = key->values.begin(); it != key->values.end(); ++it) {
    if (EqualNoCase(it->name, name)) {
      key->values.erase(it);
      return;
    }
  }
}

bool IsStringType(DWORD type) {
  return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// At least one line is always returned; text ending in '\n' gives a last empty line, and a closing
// '\r' is dropped so "\r\n" files split alike.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    start = end + 1;
  }
  return lines;
}

}  // namespace internal
}  // namespace platform
