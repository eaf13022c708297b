#include "toolkit/res_loader.h"

#include <cstring>
#include <new>

#include "toolkit/mem_block.h"

ResLoader::ResLoader() : referenceCount(1) {}

LONG ResLoader::AddRef() { return ++referenceCount; }

LONG ResLoader::Release() {
  if (referenceCount <= 0) return 0;
  if (--referenceCount > 0) return referenceCount;
  delete this;
  return 0;
}

MemBlock* ResLoader::Load(LPCSTR name, LPCSTR type) {
  // A null module names the running executable's own image.
  HRSRC resource = FindResourceA(nullptr, name, type);
  if (resource == nullptr) return nullptr;
  DWORD bytes = SizeofResource(nullptr, resource);
  // An empty resource counts as missing; one of 2 GiB or more cannot be a block.
  if (bytes == 0 || bytes > 0x7FFFFFFF) return nullptr;
  HGLOBAL loaded = LoadResource(nullptr, resource);
  if (loaded == nullptr) return nullptr;
  const BYTE* source = static_cast<const BYTE*>(LockResource(loaded));
  if (source == nullptr) return nullptr;

  MemBlock* block = new (std::nothrow) MemBlock;
  if (block == nullptr) return nullptr;
  const LONG size = static_cast<LONG>(bytes);
  if (!block->Alloc(size)) {
    block->Release();
    return nullptr;
  }
  std::memcpy(block->GetData(), source, bytes);
  return block;
}
