// Movable global memory. The handle is a small header object; the bytes live
// in a separate block that every successful resize replaces, so a caller
// still holding an address from before the resize reads freed memory and
// the sanitizer says so, as the real heap would eventually punish it.
#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "internal.h"

namespace {

using platform::internal::Kind;
using platform::internal::Object;

struct Global : Object {
  Global() : Object(Kind::Global) {}
  SIZE_T size = 0;
  int locks = 0;
  unsigned char* data = nullptr;
};

// A size that went through a signed 32-bit quantity on its way here (or is
// plainly absurd for this program) is refused rather than allocated.
constexpr SIZE_T kMaxBytes = 0x80000000u;

// Filled into blocks the caller did not ask to be zeroed, so that code
// relying on fresh memory being zero fails here, not only on some Windows.
constexpr unsigned char kUninitialized = 0xCD;

// Storage of the given size, zero or filled with kUninitialized. calloc
// skips the filling where its pages are fresh, and all pages are mapped in
// one call rather than one fault each: a payload's block is several MiB,
// and a page fault is dear in a virtual machine.
unsigned char* NewStorage(SIZE_T bytes, bool zero) {
  auto* data = static_cast<unsigned char*>(zero ? std::calloc(bytes, 1) : std::malloc(bytes));
  if (data == nullptr) return nullptr;
  constexpr std::uintptr_t kPage = 4096;
  const auto first = (reinterpret_cast<std::uintptr_t>(data) + kPage - 1) & ~(kPage - 1);
  const auto end = (reinterpret_cast<std::uintptr_t>(data) + bytes) & ~(kPage - 1);
  if (end > first) madvise(reinterpret_cast<void*>(first), end - first, MADV_POPULATE_WRITE);
  if (!zero) std::memset(data, kUninitialized, bytes);
  return data;
}

Global* Find(HGLOBAL mem) {
  return static_cast<Global*>(platform::internal::Lookup(mem, Kind::Global));
}

}  // namespace

HGLOBAL WINAPI GlobalAlloc(UINT flags, SIZE_T bytes) {
  if (!(flags & GMEM_MOVEABLE) || bytes == 0 || bytes >= kMaxBytes) return nullptr;
  unsigned char* data = NewStorage(bytes, (flags & GMEM_ZEROINIT) != 0);
  if (!data) return nullptr;
  auto* g = new Global();
  g->size = bytes;
  g->data = data;
  platform::internal::Register(g);
  return g;
}

HGLOBAL WINAPI GlobalReAlloc(HGLOBAL mem, SIZE_T bytes, UINT flags) {
  Global* g = Find(mem);
  // Windows will not move a locked movable block.
  if (!g || g->locks > 0 || bytes == 0 || bytes >= kMaxBytes) return nullptr;
  auto* data = static_cast<unsigned char*>(std::malloc(bytes));
  if (!data) return nullptr;
  const SIZE_T kept = bytes < g->size ? bytes : g->size;
  std::memcpy(data, g->data, kept);
  if (bytes > kept) {
    std::memset(data + kept, (flags & GMEM_ZEROINIT) ? 0 : kUninitialized, bytes - kept);
  }
  std::free(g->data);
  g->data = data;
  g->size = bytes;
  return g;
}

LPVOID WINAPI GlobalLock(HGLOBAL mem) {
  Global* g = Find(mem);
  if (!g) return nullptr;
  ++g->locks;
  return g->data;
}

BOOL WINAPI GlobalUnlock(HGLOBAL mem) {
  Global* g = Find(mem);
  if (!g || g->locks == 0) return FALSE;
  --g->locks;
  return g->locks > 0 ? TRUE : FALSE;
}

HGLOBAL WINAPI GlobalFree(HGLOBAL mem) {
  if (!mem) return nullptr;
  Global* g = Find(mem);
  if (!g) return mem;
  // Like Windows, a locked block is freed all the same.
  platform::internal::Unregister(g);
  std::free(g->data);
  delete g;
  return nullptr;
}
