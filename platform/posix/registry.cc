// HKEY_CURRENT_USER, as the program's host hands its keys over
// (platform/host.h). An open key keeps the values it was opened with.
#include <cstring>

#include "internal.h"
#include "platform/diagnostics.h"
#include "platform/registry_model.h"

namespace {

using platform::internal::Kind;
using platform::internal::Object;
using platform::internal::RegistryKey;
using platform::internal::RegistryValue;

struct Key : Object {
  Key() : Object(Kind::Key) {}
  std::string path;
  std::vector<RegistryValue> values;
};

// The values of the key at `path`; false when no such key exists. A key
// that only appears as the parent of another exists, without values, and
// so does HKEY_CURRENT_USER itself.
bool LoadKey(const std::string& path, std::vector<RegistryValue>* values) {
  values->clear();
  platform::internal::RegistryKeys fresh;
  const platform::internal::RegistryKeys& keys = platform::internal::CurrentRegistry(&fresh);
  if (const RegistryKey* key = platform::internal::FindKey(keys, path)) {
    *values = key->values;
    return true;
  }
  return platform::internal::HasKeyAtOrBelow(keys, path);
}

bool IsPredefined(HKEY key) {
  const auto v = reinterpret_cast<ULONG_PTR>(key);
  return v >= 0x80000000u && v <= 0x80000006u;
}

Key* FindKey(HKEY key) { return static_cast<Key*>(platform::internal::Lookup(key, Kind::Key)); }

platform::RegistryRead& TheLastRead() {
  static platform::RegistryRead read;
  return read;
}

LSTATUS NoteOpen(const std::string& path, LSTATUS status) {
  TheLastRead() = platform::RegistryRead{true, path, status == ERROR_SUCCESS, false, "", status};
  return status;
}

LSTATUS NoteQuery(const std::string& path, const std::string& name, LSTATUS status,
                  bool empty = false) {
  TheLastRead() = platform::RegistryRead{true, path, true, true, name, status, empty};
  return status;
}

}  // namespace

namespace platform {
bool LastRegistryRead(RegistryRead* read) {
  *read = TheLastRead();
  return read->happened;
}
}  // namespace platform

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
  if (subKey && *subKey) path = path.empty() ? std::string(subKey) : path + "\\" + subKey;
  auto* opened = new Key();
  if (!LoadKey(path, &opened->values)) {
    delete opened;
    return NoteOpen(path, ERROR_FILE_NOT_FOUND);
  }
  opened->path = path;
  platform::internal::Register(opened);
  *result = opened;
  return NoteOpen(path, ERROR_SUCCESS);
}

LSTATUS WINAPI RegQueryValueExA(HKEY key, LPCSTR name, LPDWORD reserved, LPDWORD type, LPBYTE data,
                                LPDWORD size) {
  if (reserved || (data && !size)) return ERROR_INVALID_PARAMETER;
  std::vector<RegistryValue> rootValues;
  const std::vector<RegistryValue>* values;
  std::string path;
  if (key == HKEY_CURRENT_USER) {
    LoadKey("", &rootValues);
    values = &rootValues;
  } else if (const Key* k = FindKey(key)) {
    values = &k->values;
    path = k->path;
  } else {
    return ERROR_INVALID_HANDLE;
  }
  const std::string wanted = name ? name : "";
  for (const RegistryValue& v : *values) {
    if (!platform::internal::EqualNoCase(v.name, wanted)) continue;
    const DWORD needed = static_cast<DWORD>(v.data.size());
    if (type) *type = v.type;
    if (data && *size < needed) {
      *size = needed;
      return NoteQuery(path, wanted, ERROR_MORE_DATA);
    }
    if (data) std::memcpy(data, v.data.data(), needed);
    if (size) *size = needed;
    return NoteQuery(path, wanted, ERROR_SUCCESS, v.data.empty() || v.data[0] == 0);
  }
  return NoteQuery(path, wanted, ERROR_FILE_NOT_FOUND);
}

LSTATUS WINAPI RegCloseKey(HKEY key) {
  if (IsPredefined(key)) return ERROR_SUCCESS;
  Key* k = FindKey(key);
  if (!k) return ERROR_INVALID_HANDLE;
  platform::internal::Unregister(k);
  delete k;
  return ERROR_SUCCESS;
}
