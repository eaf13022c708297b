#include "toolkit/disk_file.h"

#include <new>

#include "toolkit/mem_block.h"

namespace {

constexpr LONG kLargestOffset = 0x7FFFFFFF;
constexpr DWORD kWritingFlags = FILE_FLAG_WRITE_THROUGH | FILE_ATTRIBUTE_NORMAL;
constexpr int kDeleteAttempts = 50;
constexpr DWORD kDeleteWaitMs = 10;

enum class Probe { Nothing, File, Directory };

Probe ProbePath(LPCSTR path) {
  if (path == nullptr || path[0] == '\0') return Probe::Nothing;
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA(path, &found);
  if (search == INVALID_HANDLE_VALUE) return Probe::Nothing;
  FindClose(search);
  return (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? Probe::Directory : Probe::File;
}

HANDLE CreatingOpen(LPCSTR path) {
  return CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, kWritingFlags,
                     nullptr);
}

HANDLE UpdatingOpen(LPCSTR path) {
  return CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING, kWritingFlags,
                     nullptr);
}

HANDLE ReadingOpen(LPCSTR path) {
  return CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
}

// The one reading of a file's size: its low 32 bits as a signed count, so
// that a size that cannot be read (0xFFFFFFFF) is -1, and so is every size
// from 2 GiB to 4 GiB. With high, the part above 4 GiB goes there.
LONG FileSize(HANDLE file, DWORD* high = nullptr) {
  return static_cast<LONG>(GetFileSize(file, high));
}

// The whole size; -1 at 2 GiB or more, or when it cannot be read. Open and
// GetSize measure with it; Read and Write need only FileSize, since files of
// 2 GiB or more lie outside what a DiskFile handles.
LONG SizeBelowTwoGiB(HANDLE file) {
  DWORD high = 0;
  const LONG low = FileSize(file, &high);
  return high != 0 || low < 0 ? -1 : low;
}

bool SeekTo(HANDLE file, LONG offset) {
  return SetFilePointer(file, offset, nullptr, FILE_BEGIN) != INVALID_SET_FILE_POINTER;
}

// Path lengths are byte counts; MAX_PATH or more does not fit.
bool IsAcceptablePath(LPCSTR path) {
  return path != nullptr && path[0] != '\0' && lstrlenA(path) < MAX_PATH;
}

// Cuts length so that offset + length stays at or below 0x7FFFFFFF.
LONG CutToLargestOffset(LONG offset, LONG length) {
  return length > kLargestOffset - offset ? kLargestOffset - offset : length;
}

}  // namespace

DiskFile::DiskFile() : referenceCount(1), offset(0), path() {}

LONG DiskFile::AddRef() { return ++referenceCount; }

LONG DiskFile::Release() {
  if (referenceCount <= 0) return 0;
  if (--referenceCount > 0) return referenceCount;
  delete this;
  return 0;
}

bool DiskFile::Open(LPCSTR newPath, bool forWriting) {
  offset = 0;
  bool opened = false;
  if (IsAcceptablePath(newPath)) {
    if (forWriting) {
      HANDLE file = CreatingOpen(newPath);
      if (file != INVALID_HANDLE_VALUE) {
        CloseHandle(file);  // the file now exists, empty
        opened = true;
      }
    } else if (ProbePath(newPath) == Probe::File) {
      HANDLE file = ReadingOpen(newPath);
      if (file != INVALID_HANDLE_VALUE) {
        opened = SizeBelowTwoGiB(file) >= 0;
        CloseHandle(file);
      }
    }
  }
  if (opened) {
    lstrcpyA(path, newPath);
  } else {
    for (CHAR& byte : path) byte = '\0';
  }
  return opened;
}

LPCSTR DiskFile::GetName() { return path; }

LONG DiskFile::GetSize() {
  if (ProbePath(path) != Probe::File) return 0;
  HANDLE file = ReadingOpen(path);
  if (file == INVALID_HANDLE_VALUE) return 0;
  LONG size = SizeBelowTwoGiB(file);
  CloseHandle(file);
  return size;
}

bool DiskFile::SetPos(LONG newOffset) {
  if (newOffset < 0) return false;
  offset = newOffset;
  return true;
}

LONG DiskFile::GetPos() { return offset; }

bool DiskFile::SetTime(MemBlock* stamp) {
  if (stamp == nullptr || stamp->GetSize() < kStampBytes) return false;
  if (ProbePath(path) == Probe::Nothing) return false;
  HANDLE file = UpdatingOpen(path);  // refuses a directory
  if (file == INVALID_HANDLE_VALUE) return false;
  const SYSTEMTIME* local = static_cast<const SYSTEMTIME*>(stamp->GetData());
  FILETIME localTime;
  FILETIME utcTime;
  bool set = SystemTimeToFileTime(local, &localTime) &&
             LocalFileTimeToFileTime(&localTime, &utcTime) &&
             SetFileTime(file, nullptr, nullptr, &utcTime);
  CloseHandle(file);
  return set;
}

MemBlock* DiskFile::GetTime() {
  if (ProbePath(path) == Probe::Nothing) return nullptr;
  HANDLE file = ReadingOpen(path);  // refuses a directory
  if (file == INVALID_HANDLE_VALUE) return nullptr;
  MemBlock* stamp = nullptr;
  FILETIME utcTime;
  FILETIME localTime;
  if (GetFileTime(file, nullptr, nullptr, &utcTime) &&
      FileTimeToLocalFileTime(&utcTime, &localTime)) {
    stamp = new (std::nothrow) MemBlock;
    if (stamp != nullptr &&
        (!stamp->Alloc(kStampBytes) ||
         !FileTimeToSystemTime(&localTime, static_cast<SYSTEMTIME*>(stamp->GetData())))) {
      stamp->Release();
      stamp = nullptr;
    }
  }
  CloseHandle(file);
  return stamp;
}

MemBlock* DiskFile::Read(LONG length) {
  if (length < 0) return nullptr;
  length = CutToLargestOffset(offset, length);
  if (ProbePath(path) != Probe::File) return nullptr;
  HANDLE file = ReadingOpen(path);
  if (file == INVALID_HANDLE_VALUE) return nullptr;

  MemBlock* result = nullptr;
  const LONG size = FileSize(file);
  if (length == 0 || size <= 0) {
    result = new (std::nothrow) MemBlock;  // nothing to read: an empty block
  } else {
    if (length > size - offset) length = size - offset;  // stop at the end
    if (offset <= size && SeekTo(file, offset)) {
      result = new (std::nothrow) MemBlock;
      if (result != nullptr && !result->Alloc(length)) {
        result->Release();
        result = nullptr;
      }
      if (result != nullptr) {
        DWORD bytesRead = 0;
        BOOL readOk =
            ReadFile(file, result->GetData(), static_cast<DWORD>(length), &bytesRead, nullptr);
        if (readOk) offset += static_cast<LONG>(bytesRead);
        if (!readOk || bytesRead != static_cast<DWORD>(length)) {
          result->Release();
          result = nullptr;
        }
      }
    }
  }
  CloseHandle(file);
  return result;
}

bool DiskFile::Write(MemBlock* data) {
  if (data == nullptr) return false;
  LONG length = data->GetSize();
  if (length < 0) return false;
  length = CutToLargestOffset(offset, length);
  if (ProbePath(path) != Probe::File) return false;
  HANDLE file = UpdatingOpen(path);
  if (file == INVALID_HANDLE_VALUE) return false;

  bool written = true;
  if (length > 0) {
    const LONG size = FileSize(file);
    // Never start past the end: no gap is ever made. A size that cannot be
    // read as a count below 2 GiB leaves the offset where it is.
    if (size >= 0 && offset > size) offset = size;
    DWORD bytesWritten = 0;
    written = SeekTo(file, offset) && WriteFile(file, data->GetData(), static_cast<DWORD>(length),
                                                &bytesWritten, nullptr) != FALSE;
    if (written) {
      offset += static_cast<LONG>(bytesWritten);
      written = bytesWritten == static_cast<DWORD>(length);
    }
  }
  CloseHandle(file);
  return written;
}

bool DiskFile::CopyTo(LPCSTR target) {
  if (!IsAcceptablePath(target)) return false;
  switch (ProbePath(path)) {
    case Probe::Nothing:
      return false;
    case Probe::Directory:
      if (!CreateDirectoryA(target, nullptr)) return false;
      SetFileAttributesA(target, FILE_ATTRIBUTE_NORMAL);  // result not consulted
      return true;
    case Probe::File:
      return CopyFileA(path, target, FALSE) != FALSE;
  }
  return false;
}

bool DiskFile::Delete() {
  const Probe found = ProbePath(path);
  if (found == Probe::Nothing) return false;
  for (int attempt = 0; attempt < kDeleteAttempts; ++attempt) {
    const BOOL removed = found == Probe::Directory ? RemoveDirectoryA(path) : DeleteFileA(path);
    if (removed) return true;
    Sleep(kDeleteWaitMs);
  }
  return false;
}
