// File handles: opening with Win32 sharing and dispositions, reading,
// writing, seeking, sizes and times.
#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <mutex>

#include "platform/posix/internal.h"

namespace platform {
namespace internal {
namespace {

// Held from the sharing check until the new handle is registered, so two
// opens cannot both pass the check against each other.
std::mutex g_openMutex;

// Whether `access` of one handle is permitted by the `share` of another.
bool Permits(DWORD share, DWORD access) {
  if ((access & GENERIC_READ) && !(share & FILE_SHARE_READ)) return false;
  if ((access & GENERIC_WRITE) && !(share & FILE_SHARE_WRITE)) return false;
  if ((access & kDeleteAccess) && !(share & FILE_SHARE_DELETE)) return false;
  return true;
}

bool IsReadOnly(const struct stat& st) { return !(st.st_mode & S_IWUSR); }

}  // namespace

bool SharingAllows(dev_t dev, ino_t ino, DWORD access, DWORD share) {
  // Opens without data access (attributes only) are left out of sharing.
  const DWORD kData = GENERIC_READ | GENERIC_WRITE | kDeleteAccess;
  if (!(access & kData)) return true;
  bool allowed = true;
  ForEach(Kind::File, [&](Object* o) {
    const File* f = static_cast<File*>(o);
    if (f->dev != dev || f->ino != ino || !(f->access & kData)) return;
    if (!Permits(f->share, access) || !Permits(share, f->access)) allowed = false;
  });
  return allowed;
}

File* OpenFile(const std::string& host, DWORD access, DWORD share, DWORD disposition, DWORD flags) {
  // Each refusal leaves its reason in errno, as the host would name it.
  errno = EINVAL;
  if (disposition < CREATE_NEW || disposition > TRUNCATE_EXISTING) return nullptr;
  const bool truncates = disposition == CREATE_ALWAYS || disposition == TRUNCATE_EXISTING;
  if (disposition == TRUNCATE_EXISTING && !(access & GENERIC_WRITE)) return nullptr;
  // Creating is writing too; the host may hold every change back.
  errno = EBUSY;
  if (((access & GENERIC_WRITE) || disposition != OPEN_EXISTING) && !HostMayWrite()) {
    return nullptr;
  }

  std::lock_guard<std::mutex> lock(g_openMutex);
  struct stat st;
  const bool exists = stat(host.c_str(), &st) == 0;
  if (!exists && errno != ENOENT) return nullptr;
  if (exists) {
    errno = EEXIST;
    if (disposition == CREATE_NEW) return nullptr;
    // Without FILE_FLAG_BACKUP_SEMANTICS Windows opens no directory; a
    // FIFO, socket or device is no file here, and opening one could wait.
    errno = S_ISDIR(st.st_mode) ? EISDIR : ENXIO;
    if (!S_ISREG(st.st_mode)) return nullptr;
    // The read-only attribute binds even an administrator; root's open()
    // would not refuse, so the bit is checked here.
    errno = EACCES;
    if (IsReadOnly(st) && ((access & GENERIC_WRITE) || truncates)) return nullptr;
    // Truncating is writing, whatever access was asked for.
    const DWORD effective = truncates ? (access | GENERIC_WRITE) : access;
    // The image the resources come from is never changed under them, under
    // whatever name it is linked, as Windows refuses a running image.
    errno = ETXTBSY;
    if ((effective & GENERIC_WRITE) && IsResourceImageFile(st.st_dev, st.st_ino)) {
      return nullptr;
    }
    errno = EBUSY;
    if (!SharingAllows(st.st_dev, st.st_ino, effective, share)) return nullptr;
  } else if (disposition == OPEN_EXISTING || disposition == TRUNCATE_EXISTING) {
    errno = ENOENT;
    return nullptr;
  }

  // Opened without waiting, in case a FIFO took the file's place since the
  // check; a file that turns out to be no regular one is refused below.
  int oflags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
  if ((access & GENERIC_READ) && (access & GENERIC_WRITE)) {
    oflags |= O_RDWR;
  } else if (access & GENERIC_WRITE) {
    oflags |= O_WRONLY;
  } else {
    oflags |= O_RDONLY;
  }
  if (disposition == CREATE_NEW) oflags |= O_CREAT | O_EXCL;
  if (disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS) oflags |= O_CREAT;
  if (truncates) oflags |= O_TRUNC;
  if (flags & FILE_FLAG_WRITE_THROUGH) oflags |= O_DSYNC;
  // A file created read-only still gives its creator a writable handle.
  const mode_t mode = (flags & FILE_ATTRIBUTE_READONLY) ? 0444 : 0666;
  int fd;
  do {
    fd = open(host.c_str(), oflags, mode);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return nullptr;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
      fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
    const int error = S_ISREG(st.st_mode) ? errno : ENXIO;
    close(fd);
    errno = error;
    return nullptr;
  }
  File* file = new File();
  file->fd = fd;
  file->access = access;
  file->share = share;
  file->dev = st.st_dev;
  file->ino = st.st_ino;
  file->host = host;
  Register(file);
  return file;
}

void CloseFile(File* file) {
  Unregister(file);
  close(file->fd);
  delete file;
}

}  // namespace internal
}  // namespace platform

namespace {

using platform::internal::File;
using platform::internal::Kind;
using platform::internal::NoteHandleError;

File* FindFile(HANDLE h) { return static_cast<File*>(platform::internal::Lookup(h, Kind::File)); }

// Notes why a call on `file` failed (null: the handle is no open file's)
// and gives the call's failure result.
template <typename Result>
Result Refused(const File* file, int error, Result failure) {
  NoteHandleError(file, error);
  return failure;
}

}  // namespace

HANDLE WINAPI CreateFileA(LPCSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES,
                          DWORD disposition, DWORD flags, HANDLE) {
  std::string host;
  if (!platform::internal::HostPathOfCall(path, &host)) return INVALID_HANDLE_VALUE;
  File* file = platform::internal::OpenFile(host, access, share, disposition, flags);
  if (!file) {
    platform::internal::NoteHostError(path, host, errno);
    return INVALID_HANDLE_VALUE;
  }
  file->path = path;
  return file;
}

BOOL WINAPI CloseHandle(HANDLE handle) {
  File* file = FindFile(handle);
  if (!file) return Refused(file, EBADF, FALSE);
  platform::internal::CloseFile(file);
  return TRUE;
}

DWORD WINAPI GetFileSize(HANDLE handle, LPDWORD sizeHigh) {
  File* file = FindFile(handle);
  struct stat st;
  if (!file || fstat(file->fd, &st) != 0) return Refused(file, errno, INVALID_FILE_SIZE);
  const uint64_t size = static_cast<uint64_t>(st.st_size);
  if (sizeHigh) *sizeHigh = static_cast<DWORD>(size >> 32);
  return static_cast<DWORD>(size);
}

DWORD WINAPI SetFilePointer(HANDLE handle, LONG distance, PLONG distanceHigh, DWORD method) {
  File* file = FindFile(handle);
  const DWORD failure = INVALID_SET_FILE_POINTER;
  if (!file) return Refused(file, EBADF, failure);
  // With the upper half given the distance has 64 bits; alone, its 32 bits are signed.
  const int64_t move =
      distanceHigh ? static_cast<int64_t>(
                         (static_cast<uint64_t>(static_cast<uint32_t>(*distanceHigh)) << 32) |
                         static_cast<uint32_t>(distance))
                   : static_cast<int64_t>(distance);
  int64_t base;
  if (method == FILE_BEGIN) {
    base = 0;
  } else if (method == FILE_CURRENT) {
    base = lseek(file->fd, 0, SEEK_CUR);
  } else if (method == FILE_END) {
    struct stat st;
    base = fstat(file->fd, &st) == 0 ? st.st_size : -1;
  } else {
    return Refused(file, EINVAL, failure);
  }
  if (base < 0) return Refused(file, errno, failure);
  int64_t target;
  if (__builtin_add_overflow(base, move, &target) || target < 0) {
    return Refused(file, EINVAL, failure);
  }
  // Without the upper half to report into, a position past 4 GiB cannot be told.
  if (!distanceHigh && target > 0xFFFFFFFFll) return Refused(file, EOVERFLOW, failure);
  if (lseek(file->fd, static_cast<off_t>(target), SEEK_SET) < 0) {
    return Refused(file, errno, failure);
  }
  if (distanceHigh) *distanceHigh = static_cast<LONG>(static_cast<uint64_t>(target) >> 32);
  return static_cast<DWORD>(target);
}

BOOL WINAPI ReadFile(HANDLE handle, LPVOID buffer, DWORD toRead, LPDWORD read,
                     LPOVERLAPPED overlapped) {
  File* file = FindFile(handle);
  // Only synchronous I/O, which needs somewhere to report the count.
  if (overlapped || !read) return Refused(file, EINVAL, FALSE);
  *read = 0;
  if (!file) return Refused(file, EBADF, FALSE);
  if (!(file->access & GENERIC_READ)) return Refused(file, EACCES, FALSE);
  if (!buffer && toRead > 0) return Refused(file, EFAULT, FALSE);
  const DWORD want = toRead;
  auto* p = static_cast<char*>(buffer);
  DWORD done = 0;
  while (done < want) {
    const ssize_t n = ::read(file->fd, p + done, want - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      *read = done;
      return Refused(file, errno, FALSE);
    }
    if (n == 0) break;  // end of file: success with fewer bytes, as on Windows
    done += static_cast<DWORD>(n);
  }
  *read = done;
  return TRUE;
}

BOOL WINAPI WriteFile(HANDLE handle, LPCVOID buffer, DWORD toWrite, LPDWORD written,
                      LPOVERLAPPED overlapped) {
  File* file = FindFile(handle);
  if (overlapped || !written) return Refused(file, EINVAL, FALSE);
  *written = 0;
  if (!file) return Refused(file, EBADF, FALSE);
  if (!(file->access & GENERIC_WRITE)) return Refused(file, EACCES, FALSE);
  if (!buffer && toWrite > 0) return Refused(file, EFAULT, FALSE);
  if (!platform::internal::MayChange(file->path, file->host)) return FALSE;
  const DWORD want = toWrite;
  const auto* p = static_cast<const char*>(buffer);
  DWORD done = 0;
  while (done < want) {
    const ssize_t n = ::write(file->fd, p + done, want - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      *written = done;
      return Refused(file, n < 0 ? errno : ENOSPC, FALSE);
    }
    done += static_cast<DWORD>(n);
  }
  *written = done;
  if (file->writeTimePinned && done > 0) {
    const struct timespec times[2] = {{0, UTIME_OMIT}, file->pinnedWriteTime};
    futimens(file->fd, times);
  }
  return TRUE;
}

BOOL WINAPI GetFileTime(HANDLE handle, LPFILETIME creation, LPFILETIME access,
                        LPFILETIME lastWrite) {
  File* file = FindFile(handle);
  if (!file) return Refused(file, EBADF, FALSE);
  // Windows asks for GENERIC_READ here (GENERIC_WRITE carries no right to
  // read attributes).
  if (!(file->access & GENERIC_READ)) return Refused(file, EACCES, FALSE);
  struct stat st;
  if (fstat(file->fd, &st) != 0) return Refused(file, errno, FALSE);
  if (creation) *creation = platform::internal::CreationTimeOf(file->fd, nullptr, st);
  if (access) *access = platform::internal::ToFileTime(st.st_atim);
  if (lastWrite) *lastWrite = platform::internal::ToFileTime(st.st_mtim);
  return TRUE;
}

BOOL WINAPI SetFileTime(HANDLE handle, LPCFILETIME creation, LPCFILETIME access,
                        LPCFILETIME lastWrite) {
  File* file = FindFile(handle);
  if (!file) return Refused(file, EBADF, FALSE);
  if (!(file->access & GENERIC_WRITE)) return Refused(file, EACCES, FALSE);
  // Null, or a time of zero, leaves that time as it is; all ones keeps it
  // from changing through this handle from now on.
  auto isZero = [](LPCFILETIME t) { return !t || (!t->dwLowDateTime && !t->dwHighDateTime); };
  auto isFreeze = [](LPCFILETIME t) {
    return t && t->dwLowDateTime == 0xFFFFFFFFu && t->dwHighDateTime == 0xFFFFFFFFu;
  };
  auto invalid = [&](LPCFILETIME t) {
    return !isZero(t) && !isFreeze(t) && (t->dwHighDateTime & 0x80000000u);
  };
  if (invalid(creation) || invalid(access) || invalid(lastWrite)) {
    return Refused(file, EINVAL, FALSE);
  }
  if (!platform::internal::MayChange(file->path, file->host)) return FALSE;
  if (!isZero(creation) && !isFreeze(creation) &&
      !platform::internal::SetCreationTime(file->fd, *creation)) {
    return Refused(file, errno, FALSE);
  }
  struct timespec times[2] = {{0, UTIME_OMIT}, {0, UTIME_OMIT}};
  if (!isZero(access) && !isFreeze(access)) times[0] = platform::internal::ToTimespec(*access);
  if (!isZero(lastWrite) && !isFreeze(lastWrite)) {
    times[1] = platform::internal::ToTimespec(*lastWrite);
  }
  if (futimens(file->fd, times) != 0) return Refused(file, errno, FALSE);
  if (isFreeze(lastWrite)) {
    struct stat st;
    if (fstat(file->fd, &st) != 0) return Refused(file, errno, FALSE);
    times[1] = st.st_mtim;
  }
  if (!isZero(lastWrite)) {
    file->writeTimePinned = true;
    file->pinnedWriteTime = times[1];
  }
  return TRUE;
}
