#include "toolkit/mem_block.h"

namespace {
// Movable and zero-filled: storage and growth read as zero.
constexpr UINT kMemoryFlags = GMEM_MOVEABLE | GMEM_ZEROINIT;

// A request for 0 bytes still obtains 1 byte of storage.
SIZE_T StorageBytes(LONG size) { return size == 0 ? 1 : static_cast<SIZE_T>(size); }
}  // namespace

MemBlock::MemBlock()
    : referenceCount(1), size(0), storageAddress(nullptr), storageHandle(nullptr), zeroArea() {}

LONG MemBlock::AddRef() { return ++referenceCount; }

LONG MemBlock::Release() {
  if (referenceCount <= 0) return 0;
  if (--referenceCount > 0) return referenceCount;
  Free();  // a refusal is not reported; the object goes all the same
  delete this;
  return 0;
}

bool MemBlock::Alloc(LONG newSize) {
  if (!IsEmpty() || newSize < 0) return false;
  HGLOBAL handle = GlobalAlloc(kMemoryFlags, StorageBytes(newSize));
  if (handle == nullptr) return false;
  void* address = GlobalLock(handle);
  if (address == nullptr) {
    GlobalFree(handle);
    return false;
  }
  storageHandle = handle;
  storageAddress = static_cast<BYTE*>(address);
  size = newSize;
  return true;
}

bool MemBlock::ReAlloc(LONG newSize) {
  if (IsEmpty() || newSize < 0) return false;
  GlobalUnlock(storageHandle);
  HGLOBAL resized = GlobalReAlloc(storageHandle, StorageBytes(newSize), kMemoryFlags);
  HGLOBAL handle = resized != nullptr ? resized : storageHandle;
  void* address = GlobalLock(handle);
  storageHandle = handle;
  if (address == nullptr) {
    // The storage can no longer be reached. Keep the handle so that Free and
    // the last Release still give it back, and forget the stale address:
    // GetData then hands out the zero area instead.
    storageAddress = nullptr;
    size = 0;
    return false;
  }
  storageAddress = static_cast<BYTE*>(address);
  if (resized == nullptr) return false;
  size = newSize;
  return true;
}

void MemBlock::Free() {
  if (IsEmpty()) return;
  if (storageAddress != nullptr) GlobalUnlock(storageHandle);
  if (GlobalFree(storageHandle) != nullptr) {
    // Refused: keep the record so a later Free or the last Release asks again,
    // and keep the storage reachable only if it is still locked.
    if (storageAddress != nullptr) storageAddress = static_cast<BYTE*>(GlobalLock(storageHandle));
    return;
  }
  storageHandle = nullptr;
  storageAddress = nullptr;
  size = 0;
}

LONG MemBlock::GetSize() { return size; }

void* MemBlock::GetData() {
  if (storageAddress != nullptr) return storageAddress;
  // No storage to reach (an empty block, or one whose lock failed): the zero
  // area's 16 bytes, never written, so they read as zero.
  return zeroArea;
}
