// MemBlock: a reference-counted owner of one movable memory object, kept
// locked at a fixed address while it is held. The unit in which bytes travel
// between the toolkit and its callers.
#pragma once

#include "platform/win32.h"

class MemBlock final {
 public:
  MemBlock();

  // Slot order is fixed: AddRef, Release, Alloc, ReAlloc, Free, GetSize, GetData.
  virtual LONG AddRef();
  virtual LONG Release();
  virtual bool Alloc(LONG size);
  virtual bool ReAlloc(LONG size);
  virtual void Free();
  virtual LONG GetSize();
  virtual void* GetData();

  MemBlock(const MemBlock&) = delete;
  MemBlock& operator=(const MemBlock&) = delete;

 private:
  ~MemBlock() = default;  // only the last Release destroys a block
  bool IsEmpty() const { return storageHandle == nullptr; }

  LONG referenceCount;
  LONG size;
  // Both null while the block is empty. The address alone is null after a
  // lock that failed: the handle is kept so that the storage is still given
  // back.
  BYTE* storageAddress;
  HGLOBAL storageHandle;
  BYTE zeroArea[16];  // what GetData hands out while the storage cannot be reached
};
