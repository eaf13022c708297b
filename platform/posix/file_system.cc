// Operations on files and directories by name: copying, attributes,
// creating and deleting.
#include <errno.h>
#include <unistd.h>

#include <vector>

#include "platform/posix/internal.h"

namespace {

using platform::internal::CloseFile;
using platform::internal::File;
using platform::internal::OpenFile;
using platform::internal::ToHostPath;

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
      if (w <= 0) return false;
      done += w;
    }
  }
}

}  // namespace

BOOL WINAPI CopyFileA(LPCSTR from, LPCSTR to, BOOL failIfExists) {
  std::string src, dst;
  if (!ToHostPath(from, &src) || !ToHostPath(to, &dst)) return FALSE;
  // The source is read while others may keep reading or writing it; the
  // target is held exclusively. Copying a file onto itself thus fails on
  // sharing, as on Windows, instead of truncating it.
  File* in = OpenFile(src, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING, 0);
  if (!in) return FALSE;
  struct stat st;
  File* out = nullptr;
  if (fstat(in->fd, &st) == 0) {
    out = OpenFile(dst, GENERIC_WRITE, 0, failIfExists ? CREATE_NEW : CREATE_ALWAYS, 0);
  }
  if (!out) {
    CloseFile(in);
    return FALSE;
  }
  // The copy keeps the source's last-write time and read-only attribute.
  const struct timespec times[2] = {{0, UTIME_OMIT}, st.st_mtim};
  const mode_t mode = (st.st_mode & S_IWUSR) ? ((st.st_mode & 07777) | S_IWUSR)
                                             : (st.st_mode & 07777 & ~mode_t{0222});
  const bool ok =
      CopyBytes(in->fd, out->fd) && futimens(out->fd, times) == 0 && fchmod(out->fd, mode) == 0;
  CloseFile(out);
  CloseFile(in);
  // A failed copy leaves no half-written target behind.
  if (!ok) unlink(dst.c_str());
  return ok ? TRUE : FALSE;
}

BOOL WINAPI CreateDirectoryA(LPCSTR path, LPSECURITY_ATTRIBUTES) {
  std::string host;
  if (!ToHostPath(path, &host)) return FALSE;
  return mkdir(host.c_str(), 0777) == 0 ? TRUE : FALSE;
}

BOOL WINAPI SetFileAttributesA(LPCSTR path, DWORD attributes) {
  std::string host;
  struct stat st;
  if (!ToHostPath(path, &host) || stat(host.c_str(), &st) != 0) return FALSE;
  // Windows keeps but does not enforce READONLY on directories; clearing
  // the host's write bits would stop files being created in them.
  if (S_ISDIR(st.st_mode)) return TRUE;
  mode_t mode = st.st_mode & 07777;
  if (attributes & FILE_ATTRIBUTE_READONLY) {
    mode &= ~mode_t{0222};
  } else {
    mode |= S_IWUSR;
  }
  return chmod(host.c_str(), mode) == 0 ? TRUE : FALSE;
}

BOOL WINAPI DeleteFileA(LPCSTR path) {
  std::string host;
  struct stat st;
  if (!ToHostPath(path, &host) || lstat(host.c_str(), &st) != 0) return FALSE;
  if (S_ISDIR(st.st_mode)) return FALSE;
  if (S_ISREG(st.st_mode) && !(st.st_mode & S_IWUSR)) return FALSE;
  // Every handle open on the file must have allowed FILE_SHARE_DELETE.
  const DWORD anyShare = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  if (!platform::internal::SharingAllows(st.st_dev, st.st_ino, platform::internal::kDeleteAccess,
                                         anyShare)) {
    return FALSE;
  }
  return unlink(host.c_str()) == 0 ? TRUE : FALSE;
}

BOOL WINAPI RemoveDirectoryA(LPCSTR path) {
  std::string host;
  if (!ToHostPath(path, &host)) return FALSE;
  return rmdir(host.c_str()) == 0 ? TRUE : FALSE;
}
