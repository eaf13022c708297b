// HKEY_CURRENT_USER, as the program's setup hands its keys over
// (platform/setup.h). An open key keeps the values it was opened with.
#include <cstring>

#include "platform/posix/internal.h"

namespace {

using platform::RegistryValue;
using platform::internal::Kind;
using platform::internal::Object;

// An opened subkey's handle: `path` is relative to HKEY_CURRENT_USER with '\' between names, and
// `values` is filled once by FindRegistryKey in RegOpenKeyExA and then only read by
// RegQueryValueExA.
struct Key : Object {
  Key() : Object(Kind::Key) {}
  std::string path;
  std::vector<RegistryValue> values;
};

// The predefined root handles lie in this range; RegCloseKey accepts them without a lookup.
bool IsPredefined(HKEY key) {
  const auto v = reinterpret_cast<ULONG_PTR>(key);
  return v >= 0x80000000u && v <= 0x80000006u;
}

Key* FindKey(HKEY key) { return static_cast<Key*>(platform::internal::Lookup(key, Kind::Key)); }

}  // namespace

LSTATUS WINAPI RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD, REGSAM, PHKEY result) {
  if (!result) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  std::string path;
  if (key == HKEY_CURRENT_USER) {
    path.clear();
  } else if (const Key* parent = FindKey(key)) {
    path = parent->path;
  } else {
    // Other predefined roots have no backing here and so no subkeys.
    return IsPredefined(key) ? ERROR_FILE_NOT_FOUND : ERROR_INVALID_HANDLE;
  }
  // A subkey is appended after a '\': opening "Wine" from a key at "Software" gives
  // "Software\Wine", while a null or empty subkey reopens the same path.
  if (subKey && *subKey) path = path.empty() ? std::string(subKey) : path + "\\" + subKey;
  auto* opened = new Key();
  // HKEY_CURRENT_USER itself always exists; so does a parent of a key.
  if (!platform::internal::FindRegistryKey(path, &opened->values)) {
    delete opened;
    return ERROR_FILE_NOT_FOUND;
  }
  opened->path = path;
  // Once registered, the key is found through FindKey until RegCloseKey unregisters and deletes
  // it.
  platform::internal::Register(opened);
  *result = opened;
  return ERROR_SUCCESS;
}

LSTATUS WINAPI RegQueryValueExA(HKEY key, LPCSTR name, LPDWORD reserved, LPDWORD type, LPBYTE data,
                                LPDWORD size) {
  if (reserved || (data && !size)) return ERROR_INVALID_PARAMETER;
  std::vector<RegistryValue> rootValues;
  const std::vector<RegistryValue>* values;
  if (key == HKEY_CURRENT_USER) {
    // The root's values are fetched anew on each query rather than kept in a handle.
    platform::internal::FindRegistryKey("", &rootValues);
    values = &rootValues;
  } else if (const Key* k = FindKey(key)) {
    values = &k->values;
  } else {
    return ERROR_INVALID_HANDLE;
  }
  const std::string wanted = name ? name : "";
  for (const RegistryValue& v : *values) {
    if (!platform::EqualNoCase(v.name, wanted)) continue;
    const DWORD needed = static_cast<DWORD>(v.data.size());
    if (type) *type = v.type;
    // A 6-byte value queried with *size 4 gives ERROR_MORE_DATA and *size 6, with *type already
    // set and nothing copied; with data null only the size is reported.
    if (data && *size < needed) {
      *size = needed;
      return ERROR_MORE_DATA;
    }
    if (data) std::memcpy(data, v.data.data(), needed);
    if (size) *size = needed;
    return ERROR_SUCCESS;
  }
  return ERROR_FILE_NOT_FOUND;
}

LSTATUS WINAPI RegCloseKey(HKEY key) {
  if (IsPredefined(key)) return ERROR_SUCCESS;
  Key* k = FindKey(key);
  if (!k) return ERROR_INVALID_HANDLE;
  platform::internal::Unregister(k);
  delete k;
  return ERROR_SUCCESS;
}
