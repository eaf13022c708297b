/*
 * Finds whether a prefix's Wine server runs: the prefix's device and inode name a server directory
 * under /tmp/.wine-<uid> and under any root its "wineserver" file names, and a lock held on any
 * such directory's "lock" file counts as running. WineServerEnds repeats that check every kPollMs
 * until none runs or waitMs has passed.
 */
#include "linux_program/wine_server.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

namespace linux_program {
namespace {

constexpr int kPollMs = 100;

// The directories a server of the prefix with these numbers would use.
std::vector<std::string> ServerDirectories(const std::string& prefix, const struct stat& st) {
  char name[64];
  std::snprintf(name, sizeof name, "/server-%llx-%llx", static_cast<unsigned long long>(st.st_dev),
                static_cast<unsigned long long>(st.st_ino));
  std::vector<std::string> dirs = {"/tmp/.wine-" + std::to_string(getuid()) + name};
  const int fd = open((prefix + "/wineserver").c_str(),
                      O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
  if (fd >= 0) {
    char text[256];
    const ssize_t n = read(fd, text, sizeof text - 1);
    close(fd);
    // A failed read leaves the root empty, so only the upstream directory is checked.
    std::string root(text, n > 0 ? static_cast<size_t>(n) : 0);
    while (!root.empty() && (root.back() == '\n' || root.back() == '\0')) root.pop_back();
    // A relative root lies under /tmp.
    if (!root.empty()) dirs.push_back((root[0] == '/' ? root : "/tmp/" + root) + name);
  }
  return dirs;
}

// Whether another process holds a lock on `path`.
bool Locked(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
  // A lock file that cannot be opened counts as unlocked.
  if (fd < 0) return false;
  struct flock lock = {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  const bool held = fcntl(fd, F_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
  close(fd);
  return held;
}

}  // namespace

bool WineServerRunning(const std::string& prefix) {
  struct stat st;
  if (stat(prefix.c_str(), &st) != 0) return false;
  for (const std::string& dir : ServerDirectories(prefix, st)) {
    if (Locked(dir + "/lock")) return true;
  }
  return false;
}

bool WineServerEnds(const std::string& prefix, int waitMs) {
  // With waitMs 250, checks come at 0, 100, 200 and 300 ms, then false.
  for (int waited = 0;; waited += kPollMs) {
    if (!WineServerRunning(prefix)) return true;
    if (waited >= waitMs) return false;
    const struct timespec pause = {0, kPollMs * 1000000L};
    nanosleep(&pause, nullptr);
  }
}

}  // namespace linux_program
