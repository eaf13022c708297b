/*
 * Keeps, per thread, the last failure a layer call noted: error number, Win32 path and host path,
 * read by LastHostError and reset by ClearHostError.
 */
#include "platform/host_error.h"

#include <errno.h>

#include "platform/posix/internal.h"

namespace platform {
namespace {

thread_local HostError t_last;

}  // namespace

void ClearHostError() { t_last = HostError{}; }

HostError LastHostError() { return t_last; }

namespace internal {

void NoteHostError(const std::string& path, const std::string& host, int error) {
  t_last = HostError{error, path, host};
}

void NoteHandleError(const File* file, int error) {
  if (file == nullptr) {
    // A null file is noted as EBADF with empty paths, whatever `error` says.
    NoteHostError("", "", EBADF);
  } else {
    NoteHostError(file->path, file->host, error);
  }
}

bool HostPathOfCall(const char* win32Path, std::string* host, bool pattern, bool* atRoot) {
  if (ToHostPath(win32Path, host, pattern, atRoot)) return true;
  // An untranslatable path is noted as ENOENT with no host path.
  NoteHostError(win32Path ? win32Path : "", "", ENOENT);
  return false;
}

bool MayChange(const std::string& path, const std::string& host) {
  if (HostMayWrite()) return true;
  NoteHostError(path, host, EBUSY);
  return false;
}

}  // namespace internal
}  // namespace platform
