// Operations on files and directories by name: copying, attributes,
// creating and deleting.
#include <errno.h>
#include <unistd.h>

#include <vector>

#include "platform/posix/internal.h"

namespace {

using platform::internal::CloseFile;
using platform::internal::File;
using platform::internal::HostPathOfCall;
using platform::internal::MayChange;
using platform::internal::NoteHostError;
using platform::internal::OpenFile;

// False with errno set when reading or writing fails.
bool CopyBytes(int from, int to) {
  std::vector<char> buffer(1 << 16);
  for (;;) {
    ssize_t n = read(from, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    for (ssize_t done = 0; done < n;) {
      const ssize_t w = write(to, buffer.data() + done, static_cast<size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w == 0) errno = ENOSPC;
      if (w <= 0) return false;
      done += w;
    }
  }
}

// Notes `error` as the reason the call naming `path` (at `host`) failed.
BOOL Failed(LPCSTR path, const std::string& host, int error) {
  NoteHostError(path, host, error);
  return FALSE;
}

}  // namespace

BOOL WINAPI CopyFileA(LPCSTR from, LPCSTR to, BOOL failIfExists) {
  std::string src, dst;
  if (!HostPathOfCall(from, &src) || !HostPathOfCall(to, &dst)) return FALSE;
  // The source is read while others may keep reading or writing it; the
  // target is held exclusively. Copying a file onto itself thus fails on
  // sharing, as on Windows, instead of truncating it. Opening the target
  // asks the program's gate.
  File* in = OpenFile(src, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING, 0);
  if (!in) return Failed(from, src, errno);
  struct stat st;
  if (fstat(in->fd, &st) != 0) {
    const int error = errno;
    CloseFile(in);
    return Failed(from, src, error);
  }
  File* out = OpenFile(dst, GENERIC_WRITE, 0, failIfExists ? CREATE_NEW : CREATE_ALWAYS, 0);
  if (!out) {
    const int error = errno;
    CloseFile(in);
    return Failed(to, dst, error);
  }
  // The copy keeps the source's last-write time and read-only attribute.
  const struct timespec times[2] = {{0, UTIME_OMIT}, st.st_mtim};
  const mode_t mode = (st.st_mode & S_IWUSR) ? ((st.st_mode & 07777) | S_IWUSR)
                                             : (st.st_mode & 07777 & ~mode_t{0222});
  const bool ok =
      CopyBytes(in->fd, out->fd) && futimens(out->fd, times) == 0 && fchmod(out->fd, mode) == 0;
  const int error = errno;
  CloseFile(out);
  CloseFile(in);
  if (ok) return TRUE;
  // A failed copy leaves no half-written target behind.
  unlink(dst.c_str());
  return Failed(to, dst, error);
}

BOOL WINAPI CreateDirectoryA(LPCSTR path, LPSECURITY_ATTRIBUTES) {
  std::string host;
  if (!HostPathOfCall(path, &host) || !MayChange(path, host)) return FALSE;
  return mkdir(host.c_str(), 0777) == 0 ? TRUE : Failed(path, host, errno);
}

BOOL WINAPI SetFileAttributesA(LPCSTR path, DWORD attributes) {
  std::string host;
  if (!HostPathOfCall(path, &host) || !MayChange(path, host)) return FALSE;
  struct stat st;
  if (stat(host.c_str(), &st) != 0) return Failed(path, host, errno);
  // Windows keeps but does not enforce READONLY on directories; clearing
  // the host's write bits would stop files being created in them.
  if (S_ISDIR(st.st_mode)) return TRUE;
  mode_t mode = st.st_mode & 07777;
  if (attributes & FILE_ATTRIBUTE_READONLY) {
    mode &= ~mode_t{0222};
  } else {
    mode |= S_IWUSR;
  }
  return chmod(host.c_str(), mode) == 0 ? TRUE : Failed(path, host, errno);
}

BOOL WINAPI DeleteFileA(LPCSTR path) {
  std::string host;
  if (!HostPathOfCall(path, &host) || !MayChange(path, host)) return FALSE;
  struct stat st;
  if (lstat(host.c_str(), &st) != 0) return Failed(path, host, errno);
  if (S_ISDIR(st.st_mode)) return Failed(path, host, EISDIR);
  if (S_ISREG(st.st_mode) && !(st.st_mode & S_IWUSR)) return Failed(path, host, EACCES);
  // Every handle open on the file must have allowed FILE_SHARE_DELETE.
  const DWORD anyShare = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  if (!platform::internal::SharingAllows(st.st_dev, st.st_ino, platform::internal::kDeleteAccess,
                                         anyShare)) {
    return Failed(path, host, EBUSY);
  }
  return unlink(host.c_str()) == 0 ? TRUE : Failed(path, host, errno);
}

BOOL WINAPI RemoveDirectoryA(LPCSTR path) {
  std::string host;
  if (!HostPathOfCall(path, &host) || !MayChange(path, host)) return FALSE;
  return rmdir(host.c_str()) == 0 ? TRUE : Failed(path, host, errno);
}
