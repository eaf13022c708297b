// ResLoader: copies one resource of the running executable into a new
// MemBlock of exactly the resource's size.
#pragma once

#include "platform/win32.h"

class MemBlock;

class ResLoader final {
 public:
  ResLoader();

  // Slot order is fixed: AddRef, Release, Load.
  virtual LONG AddRef();
  virtual LONG Release();
  // name and type: a zero-terminated string or a numeric id in the
  // integer-resource form (MAKEINTRESOURCEA). Returns a new block holding one
  // reference, which passes to the caller, or null.
  virtual MemBlock* Load(LPCSTR name, LPCSTR type);

  ResLoader(const ResLoader&) = delete;
  ResLoader& operator=(const ResLoader&) = delete;

 private:
  ~ResLoader() = default;

  LONG referenceCount;
};
