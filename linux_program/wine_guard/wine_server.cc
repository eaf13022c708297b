#include "linux_program/wine_guard/wine_server.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "linux_program/wine_guard/wine_processes.h"

namespace linux_program {
namespace {

constexpr int kPollMs = 100;
constexpr char kProcRoot[] = "/proc";

// What a directory Wine would use for its server is to the guard.
enum class Trust { Absent, Untrusted, Trusted, Unknown };

std::string Reason(const std::string& path, int error) {
  return path + ": " + std::strerror(error);
}

std::string UserName(uid_t uid) {
  const struct passwd* pw = getpwuid(uid);
  return pw ? std::string(pw->pw_name) : "uid " + std::to_string(uid);
}

// As the shell reads it back: quoted unless every byte is one a shell
// passes unchanged.
std::string ShellQuoted(const std::string& text) {
  bool plain = !text.empty();
  for (const char c : text) {
    const bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!alnum && (c == '\0' || !std::strchr("@%+=:,./-_", c))) plain = false;
  }
  if (plain) return text;
  std::string quoted = "'";
  for (const char c : text) quoted += c == '\'' ? std::string("'\"'\"'") : std::string(1, c);
  return quoted + "'";
}

std::string Absolute(const std::string& path) {
  char* real = realpath(path.c_str(), nullptr);
  if (real) {
    std::string absolute(real);
    free(real);
    return absolute;
  }
  if (path[0] == '/') return path;
  char cwd[PATH_MAX];
  return getcwd(cwd, sizeof cwd) ? std::string(cwd) + "/" + path : path;
}

// Wine's join of a directory and a name: one '/' between them unless the
// directory ends in one, whatever the name starts with.
std::string Join(const std::string& dir, const std::string& name) {
  return dir.empty() || dir.back() == '/' ? dir + name : dir + "/" + name;
}

// The name that Debian's Wine keeps in the prefix's "wineserver" file: the
// file's first line, its line end kept. Wine replaces a file whose mode is
// not 0400 and stops on an empty one, so no server can be found through
// either: "" then. False with `detail` set when the file cannot be read.
bool NamedRoot(const std::string& prefix, std::string* name, std::string* detail) {
  name->clear();
  const std::string path = prefix + "/wineserver";
  struct stat st;
  if (stat(path.c_str(), &st) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return true;
    *detail = Reason(path, errno);
    return false;
  }
  if ((st.st_mode & 0777) != 0400) return true;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    *detail = Reason(path, errno);
    return false;
  }
  std::string line;
  char buffer[512];
  ssize_t n = 0;
  while (line.find('\n') == std::string::npos && line.size() <= PATH_MAX &&
         (n = read(fd, buffer, sizeof buffer)) != 0) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    line.append(buffer, static_cast<size_t>(n));
  }
  const int error = errno;
  close(fd);
  if (n < 0) {
    *detail = Reason(path, error);
    return false;
  }
  if (line.empty()) return true;
  const size_t end = line.find('\n');
  if (end != std::string::npos) line.erase(end + 1);
  *name = line.substr(0, line.find('\0'));  // Wine takes the line as a C string
  return true;
}

// The directories in which Wine's builds keep their servers' directories,
// for any TMPDIR a Wine of the user may have had: the program's own and
// none (/tmp).
bool ServerRoots(const std::string& prefix, const WineUser& user, std::vector<std::string>* roots,
                 std::string* detail) {
  const std::string uid = std::to_string(user.uid);
  *roots = {"/tmp/.wine-" + uid, "/run/user/" + uid + "/wine"};
  std::string named;
  if (!NamedRoot(prefix, &named, detail)) return false;
  if (named.empty()) return true;
  for (const std::string& tmp : {user.tmpdir.value_or("/tmp"), std::string("/tmp")}) {
    std::string root = Join(tmp, named);
    // Wine works in the prefix then, so a relative path starts there.
    if (root[0] != '/') root = prefix + "/" + root;
    if (std::find(roots->begin(), roots->end(), root) == roots->end()) roots->push_back(root);
  }
  return true;
}

// Whether `dir` is one Wine would use: a directory of the user's, closed
// to everyone else. With `make`, one that is missing is made, as a
// starting server makes it.
Trust TrustOf(const std::string& dir, uid_t uid, bool make, std::string* detail) {
  struct stat st;
  if (lstat(dir.c_str(), &st) != 0) {
    // Where Wine cannot reach, no server of it runs.
    if (errno == ENOTDIR) return Trust::Absent;
    if (errno != ENOENT) {
      *detail = Reason(dir, errno);
      return Trust::Unknown;
    }
    if (!make || (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)) return Trust::Absent;
    if (lstat(dir.c_str(), &st) != 0) {
      *detail = Reason(dir, errno);
      return Trust::Unknown;
    }
  }
  if (!S_ISDIR(st.st_mode) || st.st_uid != uid || (st.st_mode & 077)) {
    return Trust::Untrusted;
  }
  return Trust::Trusted;
}

// The lock's first byte, the one a running server holds.
struct flock ServerLock() {
  struct flock lock = {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = 0;
  lock.l_len = 1;
  return lock;
}

// Whether the server of `dir` runs; with `take`, the lock is taken and its
// descriptor added to `held` when none runs.
WineState ExamineLock(const std::string& dir, bool take, std::vector<int>* held,
                      std::string* detail) {
  const std::string path = dir + "/lock";
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) {
    if (errno == ENOENT && !take) return WineState::Free;
    if (errno != ENOENT) {
      *detail = Reason(path, errno);
      return WineState::Unknown;
    }
  } else if (!S_ISREG(st.st_mode)) {
    *detail = path + ": not a regular file";
    return WineState::Unknown;
  }
  const int flags = O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY;
  const int fd = take ? open(path.c_str(), O_WRONLY | O_CREAT | flags, 0600)
                      : open(path.c_str(), O_RDONLY | flags);
  if (fd < 0) {
    *detail = Reason(path, errno);
    return WineState::Unknown;
  }
  struct flock lock = ServerLock();
  WineState state = WineState::Free;
  if (fcntl(fd, take ? F_SETLK : F_GETLK, &lock) != 0) {
    const bool held = take && (errno == EAGAIN || errno == EACCES);
    if (!held) *detail = Reason(path, errno);
    state = held ? WineState::Running : WineState::Unknown;
  } else if (!take && lock.l_type != F_UNLCK) {
    state = WineState::Running;
  }
  if (take && state == WineState::Free) {
    held->push_back(fd);
  } else {
    close(fd);
  }
  return state;
}

}  // namespace

WineGuard::WineGuard(const std::string& prefix, const WineUser& user)
    : prefix_(prefix.empty() ? "" : Absolute(prefix)), user_(user) {}

WineGuard::~WineGuard() { Release(); }

WineState WineGuard::Look(int waitMs) {
  for (int waited = 0;; waited += kPollMs) {
    state_ = Examine(false);
    if (state_ != WineState::Running || waited >= waitMs) return state_;
    const struct timespec pause = {0, kPollMs * 1000000L};
    nanosleep(&pause, nullptr);
  }
}

bool WineGuard::MayWrite() {
  if (!decided_) {
    decided_ = true;
    state_ = Examine(true);
  }
  return state_ == WineState::Free;
}

bool WineGuard::StartedWhileWriting() {
  if (!decided_ || state_ != WineState::Free || serverName_.empty()) return false;
  detail_.clear();
  if (FindServerProcess(kProcRoot, user_.uid, serverName_, &detail_) == ServerProcess::None) {
    return false;
  }
  state_ = WineState::Started;
  return true;
}

void WineGuard::Release() {
  for (const int fd : locks_) close(fd);
  locks_.clear();
}

bool WineGuard::ServerName(WineState* state) {
  *state = WineState::Free;
  serverName_.clear();
  if (prefix_.empty()) return false;
  struct stat st;
  if (stat(prefix_.c_str(), &st) != 0) {
    // No prefix: the configuration check says so.
    if (errno == ENOENT || errno == ENOTDIR) return false;
    detail_ = Reason(prefix_, errno);
    *state = WineState::Unknown;
    return false;
  }
  if (st.st_uid != user_.uid) {
    detail_ = UserName(st.st_uid);
    *state = WineState::NotYours;
    return false;
  }
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "server-%llx-%llx",
                static_cast<unsigned long long>(st.st_dev),
                static_cast<unsigned long long>(st.st_ino));
  serverName_ = buffer;
  return true;
}

WineState WineGuard::Examine(bool take) {
  WineState found = WineState::Free;
  if (!ServerName(&found)) return found;
  const std::string& name = serverName_;
  std::vector<std::string> roots;
  if (!ServerRoots(prefix_, user_, &roots, &detail_)) return WineState::Unknown;
  for (const std::string& root : roots) {
    const std::string dir = root + "/" + name;
    std::string detail;
    Trust trust = TrustOf(root, user_.uid, take, &detail);
    if (trust == Trust::Trusted) trust = TrustOf(dir, user_.uid, take, &detail);
    WineState state = WineState::Free;
    if (trust == Trust::Unknown) state = WineState::Unknown;
    if (trust == Trust::Trusted) state = ExamineLock(dir, take, &locks_, &detail);
    // A running server says more than a place that cannot be examined.
    if (state == WineState::Running || (state == WineState::Unknown && found == WineState::Free)) {
      found = state;
      detail_ = detail;
    }
  }
  // After the locks: a server that starts later where they do not reach is
  // found after the writes (StartedWhileWriting).
  if (found != WineState::Running) {
    std::string detail;
    const ServerProcess process = FindServerProcess(kProcRoot, user_.uid, name, &detail);
    if (process == ServerProcess::Found ||
        (process == ServerProcess::Unknown && found == WineState::Free)) {
      found = process == ServerProcess::Found ? WineState::Running : WineState::Unknown;
      detail_ = detail;
    }
  }
  if (found != WineState::Free) Release();
  return found;
}

std::string WineGuard::Refusal() const {
  switch (state_) {
    case WineState::Free:
      break;
    case WineState::Running:
      return "Wine is running in " + prefix_ +
             ": close the game and every Wine program in that prefix (or run WINEPREFIX=" +
             ShellQuoted(prefix_) + " wineserver -k), then run this again";
    case WineState::Unknown:
      return "cannot tell whether Wine is running in " + prefix_ + ": " + detail_;
    case WineState::Started:
      if (!detail_.empty()) {
        return "cannot tell whether Wine started in " + prefix_ +
               " while the files were written: " + detail_ +
               ": if it did, close the game and every Wine program in that prefix, then start "
               "the game again";
      }
      return "Wine started in " + prefix_ +
             " while the files were written: close the game and every Wine program in that "
             "prefix, then start the game again";
    case WineState::NotYours:
      return "WINEPREFIX: " + prefix_ + " belongs to " + detail_ +
             ", not to you: Wine does not use another user's prefix, nor does this program; "
             "run it as " +
             detail_;
  }
  return "";
}

}  // namespace linux_program
