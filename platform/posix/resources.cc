// Resources of the running program, searched in the table the build
// generates (platform/resource_table.h). An HRSRC and the HGLOBAL that
// LoadResource gives are both the address of the table entry; neither needs
// releasing, as on Windows, so neither is counted as an open handle.
#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>

#include "platform/resource_table.h"
#include "platform/win32.h"

namespace {

using platform::EmbeddedResource;

bool IsEnd(const EmbeddedResource& r) {
  return !r.data && r.size == 0 && !r.type && r.typeId == 0 && !r.name && r.nameId == 0;
}

char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// A requested name or type: an integer id, or a string. "#123" means id 123.
struct Key {
  bool isId;
  WORD id;
  const char* text;
};

Key ParseKey(LPCSTR s) {
  if (IS_INTRESOURCE(s)) return {true, static_cast<WORD>(reinterpret_cast<ULONG_PTR>(s)), nullptr};
  if (s[0] == '#') {
    char* end = nullptr;
    unsigned long id = std::strtoul(s + 1, &end, 10);
    if (s[1] >= '0' && s[1] <= '9' && *end == '\0' && id <= 0xFFFF) {
      return {true, static_cast<WORD>(id), nullptr};
    }
  }
  return {false, 0, s};
}

// Windows stores resource names upper-cased, so string lookups ignore case.
bool Matches(const Key& key, const char* text, uint16_t id) {
  if (key.isId) return !text && id == key.id;
  if (!text) return false;
  const char* a = key.text;
  for (; *a && *text; ++a, ++text) {
    if (Upper(*a) != Upper(*text)) return false;
  }
  return *a == *text;
}

const EmbeddedResource* Entry(const void* handle) {
  for (const EmbeddedResource* r = g_embeddedResources; !IsEnd(*r); ++r) {
    if (r == handle) return r;
  }
  return nullptr;
}

}  // namespace

HRSRC WINAPI FindResourceA(HMODULE, LPCSTR name, LPCSTR type) {
  const Key n = ParseKey(name);
  const Key t = ParseKey(type);
  // The language is not compared: the first entry in any language wins.
  for (const EmbeddedResource* r = g_embeddedResources; !IsEnd(*r); ++r) {
    if (Matches(t, r->type, r->typeId) && Matches(n, r->name, r->nameId)) {
      return const_cast<EmbeddedResource*>(r);
    }
  }
  return nullptr;
}

DWORD WINAPI SizeofResource(HMODULE, HRSRC res) {
  const EmbeddedResource* r = Entry(res);
  return r ? r->size : 0;
}

HGLOBAL WINAPI LoadResource(HMODULE, HRSRC res) {
  return const_cast<EmbeddedResource*>(Entry(res));
}

LPVOID WINAPI LockResource(HGLOBAL res) {
  const EmbeddedResource* r = Entry(res);
  if (r == nullptr) return nullptr;
  // The caller reads it whole: map the image's pages under it in one call
  // rather than one fault each.
  constexpr std::uintptr_t kPage = 4096;
  const auto first = reinterpret_cast<std::uintptr_t>(r->data) & ~(kPage - 1);
  madvise(reinterpret_cast<void*>(first),
          reinterpret_cast<std::uintptr_t>(r->data) + r->size - first, MADV_POPULATE_READ);
  // Resource bytes are read-only, as in a mapped image.
  return const_cast<unsigned char*>(r->data);
}
