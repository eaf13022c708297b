// Global operator new and delete of the test programs, on malloc and free.
// The non-throwing forms, with which the toolkit and the driver make their
// objects, can be failed through the seam ("new") and are counted until
// deleted (LiveObjects). The throwing forms abort on exhaustion, since the
// product is built without exceptions. Nothing here may allocate.
#include <cstdlib>
#include <new>

#include "tests/seam/dispatch.h"

namespace {

// Addresses handed out by the non-throwing forms and not deleted yet.
constexpr int kTracked = 256;
const void* g_live[kTracked];

void Track(const void* object) {
  for (const void*& slot : g_live) {
    if (slot == nullptr) {
      slot = object;
      return;
    }
  }
  std::abort();  // more live objects than any test makes
}

void Untrack(const void* object) {
  if (object == nullptr) return;
  for (const void*& slot : g_live) {
    if (slot == object) slot = nullptr;
  }
}

void* Allocate(std::size_t n) {
  void* p = std::malloc(n ? n : 1);
  if (!p) std::abort();
  return p;
}

void* AllocateOrNull(std::size_t n) {
  if (seam::internal::Enter(seam::Id::New)) return nullptr;
  void* p = std::malloc(n ? n : 1);
  if (p != nullptr) Track(p);
  return p;
}

void Deallocate(void* p) {
  Untrack(p);
  std::free(p);
}

}  // namespace

namespace seam {
int LiveObjects() {
  int live = 0;
  for (const void* slot : g_live) live += slot != nullptr ? 1 : 0;
  return live;
}
}  // namespace seam

void* operator new(std::size_t n) { return Allocate(n); }
void* operator new[](std::size_t n) { return Allocate(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return AllocateOrNull(n); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return AllocateOrNull(n); }
void operator delete(void* p) noexcept { Deallocate(p); }
void operator delete[](void* p) noexcept { Deallocate(p); }
void operator delete(void* p, std::size_t) noexcept { Deallocate(p); }
void operator delete[](void* p, std::size_t) noexcept { Deallocate(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { Deallocate(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { Deallocate(p); }
