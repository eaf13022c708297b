// DiskFile: one file on disk, named by its path. Between calls it holds only
// the path and a read/write offset; every operation that touches the disk
// opens what it needs, acts and closes it again on every path out.
#pragma once

#include "platform/win32.h"

class MemBlock;

// A time stamp block holds a SYSTEMTIME (local time) in its first 16 bytes.
constexpr LONG kStampBytes = sizeof(SYSTEMTIME);

class DiskFile final {
 public:
  DiskFile();

  // Slot order is fixed: the thirteen operations below, in this order.
  virtual LONG AddRef();
  virtual LONG Release();
  // Binds the object to path: for writing the file is created empty, for
  // reading it must exist and hold less than 2 GiB. Always resets the offset.
  virtual bool Open(LPCSTR path, bool forWriting);
  // The bound path, or an empty string; never null.
  virtual LPCSTR GetName();
  // The file's size; 0 when there is nothing to measure; -1 at 2 GiB or more.
  virtual LONG GetSize();
  virtual bool SetPos(LONG offset);
  virtual LONG GetPos();
  // Sets the last-write time from the SYSTEMTIME (local time) in the first
  // 16 bytes of stamp. The block is only read.
  virtual bool SetTime(MemBlock* stamp);
  // A new 16-byte block with the last-write time in local time, or null.
  virtual MemBlock* GetTime();
  // A new block with up to length bytes from the offset (empty when there is
  // nothing to read), or null on failure. Moves the offset on.
  virtual MemBlock* Read(LONG length);
  // Writes the block's bytes at the offset and moves the offset on. The block
  // is only read.
  virtual bool Write(MemBlock* data);
  // Copies the bound file over target, or makes an empty directory there when
  // the bound path is a directory.
  virtual bool CopyTo(LPCSTR target);
  // Deletes the bound file or empty directory, retrying for about 500 ms.
  virtual bool Delete();

  DiskFile(const DiskFile&) = delete;
  DiskFile& operator=(const DiskFile&) = delete;

 private:
  ~DiskFile() = default;

  LONG referenceCount;
  LONG offset;
  CHAR path[MAX_PATH];
};
