// Movable global memory. The handle is a small header object; the bytes live
// in a separate block that every successful resize replaces, so a caller
// still holding an address from before the resize reads freed memory (the
// sanitizer says so, or an unmapped block faults), as the real heap would
// eventually punish it.
#include <sys/mman.h>

#include <cstdlib>
#include <cstring>

#include "platform/posix/internal.h"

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

// A payload's block (hundreds of KiB and more) is mapped on its own, so that
// freeing it gives every page back at once and only one payload is ever held,
// whatever the C heap's thresholds. Its pages are fresh and zero; they are
// faulted in by whoever fills them, as with any fresh memory. Smaller blocks
// come from the C heap.
constexpr SIZE_T kMappedBytes = 128u << 10;

bool IsMapped(SIZE_T bytes) { return bytes >= kMappedBytes; }

// Storage of the given size, zero or filled with kUninitialized.
unsigned char* NewStorage(SIZE_T bytes, bool zero) {
  unsigned char* data = nullptr;
  if (IsMapped(bytes)) {
    void* mapping =
        mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapping != MAP_FAILED) data = static_cast<unsigned char*>(mapping);
  } else {
    data = static_cast<unsigned char*>(zero ? std::calloc(bytes, 1) : std::malloc(bytes));
  }
  if (data != nullptr && !zero) std::memset(data, kUninitialized, bytes);
  return data;
}

void FreeStorage(unsigned char* data, SIZE_T bytes) {
  if (IsMapped(bytes)) {
    munmap(data, bytes);
  } else {
    std::free(data);
  }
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
  // Whatever lies past the kept bytes is zero or kUninitialized already.
  unsigned char* data = NewStorage(bytes, (flags & GMEM_ZEROINIT) != 0);
  if (!data) return nullptr;
  const SIZE_T kept = bytes < g->size ? bytes : g->size;
  std::memcpy(data, g->data, kept);
  FreeStorage(g->data, g->size);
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
  FreeStorage(g->data, g->size);
  delete g;
  return nullptr;
}
