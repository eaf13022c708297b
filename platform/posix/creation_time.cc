// Creation times: the host keeps none that SetFileTime could set, so the
// layer keeps the one given in an extended attribute.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include "platform/posix/internal.h"

namespace platform {
namespace internal {
namespace {
constexpr char kCreationAttribute[] = "user.plovik.creation";
}  // namespace

FILETIME CreationTimeOf(int fd, const char* path, const struct stat& st) {
  uint64_t ticks = 0;
  const ssize_t kept = fd >= 0 ? fgetxattr(fd, kCreationAttribute, &ticks, sizeof ticks)
                               : getxattr(path, kCreationAttribute, &ticks, sizeof ticks);
  if (kept == sizeof ticks) return FromTicks(ticks);
  struct statx born;
  const int found = fd >= 0 ? statx(fd, "", AT_EMPTY_PATH, STATX_BTIME, &born)
                            : statx(AT_FDCWD, path, 0, STATX_BTIME, &born);
  if (found == 0 && (born.stx_mask & STATX_BTIME) != 0) {
    const struct timespec birth = {born.stx_btime.tv_sec, born.stx_btime.tv_nsec};
    return ToFileTime(birth);
  }
  return ToFileTime(st.st_mtim);
}

bool SetCreationTime(int fd, const FILETIME& creation) {
  const uint64_t ticks = Ticks(creation);
  return fsetxattr(fd, kCreationAttribute, &ticks, sizeof ticks, 0) == 0;
}

}  // namespace internal
}  // namespace platform
