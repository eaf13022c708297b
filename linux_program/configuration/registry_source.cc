#include "linux_program/configuration/registry_source.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "linux_program/configuration/settings.h"
#include "linux_program/registry/regedit_export.h"
#include "linux_program/registry/wine_registry_file.h"

namespace linux_program {
namespace {

// How long a pipe may stay silent before its writer is taken to be gone.
constexpr int kPipeSilenceMs = 30000;

// Says once on stderr what is being read when reading takes longer than a
// second, so that a large registry is not taken for a hang. The reader asks
// it between chunks and lines: a quick read starts nothing and says nothing.
class SlowReadNotice : public Progress {
 public:
  explicit SlowReadNotice(const std::string& what)
      : line_(std::string(program_invocation_short_name) + ": reading " + what + "\n"),
        due_(std::chrono::steady_clock::now() + std::chrono::seconds(1)) {}
  void StillReading() override {
    if (said_ || std::chrono::steady_clock::now() < due_) return;
    said_ = true;
    std::fputs(line_.c_str(), stderr);
  }
  // How long a wait may last before the notice is due; -1 once it is said.
  int MsUntilDue() const {
    if (said_) return -1;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        due_ - std::chrono::steady_clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) + 1 : 0;
  }

 private:
  const std::string line_;
  const std::chrono::steady_clock::time_point due_;
  bool said_ = false;
};

// Reads what `fd` holds to its end, or false with the reason in `problem`.
bool ReadToEnd(int fd, std::string* bytes, SlowReadNotice* notice, std::string* problem) {
  char buffer[65536];
  int silentMs = 0;  // how long a pipe has been silent
  for (;;) {
    notice->StillReading();
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n == 0) return true;
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) {
      if (silentMs >= kPipeSilenceMs) {
        *problem = "a pipe that stayed silent for 30 s";
        return false;
      }
      // The notice is due while waiting, too.
      const int due = notice->MsUntilDue();
      const int wait =
          due >= 0 && due < kPipeSilenceMs - silentMs ? due : kPipeSilenceMs - silentMs;
      struct pollfd ready = {fd, POLLIN, 0};
      if (poll(&ready, 1, wait) == 0) silentMs += wait;
      continue;
    }
    if (n < 0) {
      *problem = std::string("cannot be read: ") + std::strerror(errno);
      return false;
    }
    silentMs = 0;
    if (bytes->size() + static_cast<size_t>(n) > kMaxRegistryBytes) {
      *problem = "larger than 64 MiB";
      return false;
    }
    bytes->append(buffer, static_cast<size_t>(n));
  }
}

// The whole file, or false with what is wrong in `problem`. Opening never
// waits: a FIFO without a writer reads as empty.
bool ReadRegistryFile(const RegistrySource& source, std::string* bytes, SlowReadNotice* notice,
                      std::string* problem) {
  const int fd = open(source.file.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    *problem = std::string("cannot be read: ") + std::strerror(errno);
    return false;
  }
  bytes->clear();
  struct stat st;
  bool ok = fstat(fd, &st) == 0;
  if (!ok) {
    *problem = std::string("cannot be read: ") + std::strerror(errno);
  } else if (S_ISDIR(st.st_mode)) {
    *problem = "is a directory";
    ok = false;
  } else if (!S_ISREG(st.st_mode) && !(S_ISFIFO(st.st_mode) && source.variable != "WINEPREFIX")) {
    *problem = "is not a regular file";
    ok = false;
  } else {
    // A file's bytes in one piece of their size, not twice that in steps.
    if (S_ISREG(st.st_mode) && st.st_size > 0) {
      bytes->reserve(std::min(static_cast<size_t>(st.st_size), kMaxRegistryBytes) + 1);
    }
    ok = ReadToEnd(fd, bytes, notice, problem);
  }
  close(fd);
  return ok;
}

std::string Describe(const RegistrySource& source) {
  return source.variable + ": " + source.file + ": ";
}

}  // namespace

bool FindRegistrySource(const Settings& settings, RegistrySource* source, std::string* problem) {
  const std::optional<std::string>& file = settings.registryFile;
  if (file && !file->empty()) {
    *source = RegistrySource{"PLOVIK_REGISTRY", *file};
    return true;
  }
  if (!settings.prefix.empty()) {
    *source = RegistrySource{"WINEPREFIX", settings.prefix + "/user.reg"};
    return true;
  }
  const bool wine = settings.winePrefix.has_value();
  if (file) {
    *problem = "PLOVIK_REGISTRY is empty: it names the registry file";
  } else if (settings.driveDirs['C' - 'A']) {
    *problem = std::string(
                   "PLOVIK_REGISTRY is not set: with PLOVIK_DRIVE_C set it names the "
                   "registry file") +
               (wine ? " (WINEPREFIX is not used then)" : "");
  } else if (wine) {
    *problem = "WINEPREFIX is empty: it names the game's Wine prefix";
  } else {
    *problem =
        "no registry: set WINEPREFIX to a Wine prefix, or PLOVIK_REGISTRY to a registry file "
        "together with PLOVIK_DRIVE_C";
  }
  return false;
}

bool LoadRegistry(const Settings& settings, const std::vector<std::string>& keysRead,
                  RegistryKeys* keys, std::string* problem) {
  keys->clear();
  RegistrySource source;
  if (!FindRegistrySource(settings, &source, problem)) return false;
  std::string bytes, why;
  const std::string& prefix = settings.prefix;
  struct stat st;
  if (!prefix.empty() && (stat(prefix.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))) {
    *problem = "WINEPREFIX: " + prefix + ": is no directory, so no Wine prefix";
    return false;
  }
  SlowReadNotice notice("the registry, " + source.variable + ": " + source.file);
  if (!ReadRegistryFile(source, &bytes, &notice, &why)) {
    *problem = Describe(source) + why;
    return false;
  }
  if (bytes.empty()) {
    *problem = Describe(source) + "is empty";
    return false;
  }
  // A prefix's user.reg is read the way Wine reads it, skipping what Wine
  // skips; a regedit export must be well formed throughout.
  ReadScope scope;
  scope.keys = keysRead.empty() ? nullptr : &keysRead;
  scope.progress = &notice;
  if (ParseWineRegistryFile(bytes, keys, scope)) return true;
  if (!ParseRegeditExport(bytes, keys, &why, scope)) {
    *problem = Describe(source) +
               (why.empty() ? "neither a regedit export nor a Wine registry file" : why);
    return false;
  }
  if (!why.empty()) {
    *problem = Describe(source) + why;
    return false;
  }
  return true;
}

}  // namespace linux_program
