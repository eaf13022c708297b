#include "linux_program/wine_guard/wine_processes.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <vector>

namespace linux_program {
namespace {

// The kernel writes a working directory of at most a page; longer buffers
// are tried all the same.
constexpr size_t kFirstLinkBytes = 4096;
constexpr size_t kMostLinkBytes = 1 << 16;

std::string Reason(const std::string& path, int error) {
  return path + ": " + std::strerror(error);
}

bool IsProcess(const char* name) {
  if (!*name) return false;
  for (; *name; ++name) {
    if (*name < '0' || *name > '9') return false;
  }
  return true;
}

// The link's target; false with errno set when it cannot be read.
bool ReadLink(const std::string& path, std::string* target) {
  for (size_t size = kFirstLinkBytes; size <= kMostLinkBytes; size *= 2) {
    std::vector<char> buffer(size);
    const ssize_t n = readlink(path.c_str(), buffer.data(), buffer.size());
    if (n < 0) return false;
    if (static_cast<size_t>(n) < size) {
      target->assign(buffer.data(), static_cast<size_t>(n));
      return true;
    }
  }
  errno = ENAMETOOLONG;
  return false;
}

// Whether a process's name (comm) may be a Wine server's ("wineserver",
// "wineserver64"); true when it cannot be read, unless the process has
// ended.
bool MayBeServer(const std::string& process) {
  const int fd = open((process + "/comm").c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno != ENOENT && errno != ESRCH;
  char name[16] = {};
  const ssize_t n = read(fd, name, sizeof name - 1);
  close(fd);
  return n < 0 || std::strncmp(name, "wineserver", 10) == 0;
}

// Whether the directory `cwd` names is a server directory of that name,
// also one removed while the server runs on in it.
bool NamesServer(const std::string& cwd, const std::string& serverName) {
  const std::string name = cwd.substr(cwd.rfind('/') + 1);
  return name == serverName || name == serverName + " (deleted)";
}

}  // namespace

ServerProcess FindServerProcess(const std::string& procRoot, uid_t uid,
                                const std::string& serverName, std::string* detail) {
  DIR* proc = opendir(procRoot.c_str());
  if (!proc) {
    *detail = Reason(procRoot, errno);
    return ServerProcess::Unknown;
  }
  const std::string self = std::to_string(getpid());
  ServerProcess found = ServerProcess::None;
  for (;;) {
    errno = 0;
    const dirent* entry = readdir(proc);
    if (!entry) {
      if (errno != 0) {
        *detail = Reason(procRoot, errno);
        found = ServerProcess::Unknown;
      }
      break;
    }
    if (!IsProcess(entry->d_name) || self == entry->d_name) continue;
    const std::string process = procRoot + "/" + entry->d_name;
    struct stat st;
    std::string cwd;
    // A process that has ended meanwhile, or a zombie, works nowhere.
    if (stat(process.c_str(), &st) != 0) {
      if (errno == ENOENT) continue;
      *detail = Reason(process, errno);
      found = ServerProcess::Unknown;
    } else if (st.st_uid != uid) {
      continue;
    } else if (!ReadLink(process + "/cwd", &cwd)) {
      const int error = errno;
      if (error == ENOENT || error == ESRCH) continue;
      // A process with powers the user's own lack (more capabilities, or
      // made undumpable) hides where it works: not so a Wine server, unless
      // one is started so.
      if ((error == EACCES || error == EPERM) && !MayBeServer(process)) continue;
      *detail = Reason(process + "/cwd", error);
      found = ServerProcess::Unknown;
    } else if (NamesServer(cwd, serverName)) {
      found = ServerProcess::Found;
      break;
    }
  }
  closedir(proc);
  return found;
}

}  // namespace linux_program
