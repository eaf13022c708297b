// Movable global memory. The handle is a small header object; the bytes live
// in a separate block that every successful resize replaces, so a caller
// still holding an address from before the resize reads freed memory (the
// sanitizer says so, or an unmapped block faults), as the real heap would
// eventually punish it.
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

constexpr std::uintptr_t kPage = 4096;
constexpr std::uintptr_t kHugePage = 2u << 20;

std::uintptr_t RoundUp(std::uintptr_t value, std::uintptr_t unit) {
  return (value + unit - 1) & ~(unit - 1);
}

// A payload's block (several MiB) is mapped on its own, starting on a
// huge-page boundary and marked for huge pages: with 4 KiB pages the kernel
// charges, lists, maps and at the end unmaps (with a TLB shootdown) every
// page one by one, about a fifth of the Linux program's CPU time. Smaller
// blocks come from the C heap.
bool IsMapped(SIZE_T bytes) { return bytes >= kHugePage; }

// Zero-filled pages of their own for bytes, or null.
unsigned char* MapAligned(SIZE_T bytes) {
  const SIZE_T reserved = bytes + kHugePage;
  void* mapping =
      mmap(nullptr, reserved, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapping == MAP_FAILED) return nullptr;
  const auto first = reinterpret_cast<std::uintptr_t>(mapping);
  const auto start = RoundUp(first, kHugePage);
  const auto end = RoundUp(start + bytes, kPage);
  // Only [start, end) is kept.
  if (start > first) munmap(mapping, start - first);
  if (first + reserved > end) munmap(reinterpret_cast<void*>(end), first + reserved - end);
  madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
  return reinterpret_cast<unsigned char*>(start);
}

// Storage of the given size, zero or filled with kUninitialized. Fresh
// mappings and calloc skip the filling where their pages are fresh, and all
// pages are mapped in one call rather than one fault each: a page fault is
// dear in a virtual machine.
unsigned char* NewStorage(SIZE_T bytes, bool zero) {
  unsigned char* data = nullptr;
  if (IsMapped(bytes)) {
    data = MapAligned(bytes);
  } else {
    data = static_cast<unsigned char*>(zero ? std::calloc(bytes, 1) : std::malloc(bytes));
  }
  if (data == nullptr) return nullptr;
  const auto first = RoundUp(reinterpret_cast<std::uintptr_t>(data), kPage);
  const auto end = (reinterpret_cast<std::uintptr_t>(data) + bytes) & ~(kPage - 1);
  if (end > first) madvise(reinterpret_cast<void*>(first), end - first, MADV_POPULATE_WRITE);
  if (!zero) std::memset(data, kUninitialized, bytes);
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
