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
  // While the block is empty, these two are null and, with the zero area
  // that follows, give GetData 16 bytes that read as zero.
  BYTE* storageAddress;
  HGLOBAL storageHandle;
  BYTE zeroArea[16];
};
