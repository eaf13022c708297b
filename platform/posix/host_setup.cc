/*
 * Finds the layer's registry and drives from the environment: either explicit variables naming a
 * registry file and a directory per drive letter, or a Wine prefix whose user.reg and dosdevices
 * links stand in. CheckHostSetup runs the whole check once, stopping at the first problem with a
 * readable message in `problem`.
 */
#include "host_setup.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "platform/startup.h"
#include "wine_registry_file.h"

namespace platform {
namespace internal {
namespace {

// Cap on the registry file: 64 << 20 is 67108864 bytes, the 64 MiB named in the refusal below.
constexpr size_t kMaxRegistryBytes = 64 << 20;

const char* Variable(const char* name) { return std::getenv(name); }

// The prefix, when the layer reads its drives and registry from one.
bool FindPrefix(std::string* prefix) {
  const char* wine = Variable("WINEPREFIX");
  // The prefix counts only when WINEPREFIX is non-empty and neither the registry-file variable nor
  // the drive C variable is set; either one switches everything to explicit variables.
  if (!wine || !*wine || Variable("PLOVIK_REGISTRY") || Variable("PLOVIK_DRIVE_C")) return false;
  *prefix = wine;
  while (prefix->size() > 1 && prefix->back() == '/') prefix->pop_back();
  return true;
}

// The whole file, or false with errno's text in `problem`.
bool ReadWholeFile(const std::string& path, std::string* bytes, std::string* problem) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    *problem = std::strerror(errno);
    return false;
  }
  bytes->clear();
  char buffer[65536];
  bool ok = true;
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      *problem = std::strerror(errno);
      ok = false;
      break;
    }
    // Checked before appending, so `bytes` never passes the cap: a file of exactly 64 MiB is read
    // whole, one byte more is refused.
    if (bytes->size() + static_cast<size_t>(n) > kMaxRegistryBytes) {
      *problem = "larger than 64 MiB";
      ok = false;
      break;
    }
    bytes->append(buffer, static_cast<size_t>(n));
  }
  close(fd);
  return ok;
}

std::string Describe(const RegistrySource& source) {
  return source.variable + ": " + source.file + ": ";
}

// Why `root` cannot stand for a drive; empty when it can.
std::string DirectoryProblem(const std::string& root) {
  struct stat st;
  // An empty value is answered here, before stat; stat follows links, so a link to a directory is
  // accepted.
  if (root.empty()) return "names no directory";
  if (stat(root.c_str(), &st) != 0)
    return std::string("does not exist (") + std::strerror(errno) + ")";
  if (!S_ISDIR(st.st_mode)) return "is not a directory";
  return "";
}

}  // namespace

bool FindRegistrySource(RegistrySource* source) {
  std::string prefix;
  // The registry-file variable wins whenever it is set, even to an empty string.
  if (const char* file = Variable("PLOVIK_REGISTRY")) {
    *source = RegistrySource{"PLOVIK_REGISTRY", file};
  } else if (FindPrefix(&prefix)) {
    *source = RegistrySource{"WINEPREFIX", prefix + "/user.reg"};
  } else {
    return false;
  }
  return true;
}

bool FindDriveRoot(char letter, DriveRoot* root) {
  const char upper = static_cast<char>(letter & ~0x20);
  if (upper < 'A' || upper > 'Z') return false;
  std::string variable = "PLOVIK_DRIVE_";
  variable.push_back(upper);
  std::string prefix;
  // A drive variable wins likewise, and its value is not checked here; CheckHostSetup checks it.
  if (const char* dir = Variable(variable.c_str())) {
    *root = DriveRoot{variable, dir, false};
  } else if (FindPrefix(&prefix)) {
    // Wine's own drive links, named in lower case: dosdevices/c: and so on.
    std::string link = prefix + "/dosdevices/";
    // Drive 'C' gives "<prefix>/dosdevices/c:"; since stat follows the link, it must lead to a
    // directory.
    link.push_back(static_cast<char>(upper - 'A' + 'a'));
    link.push_back(':');
    struct stat st;
    if (stat(link.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    *root = DriveRoot{"WINEPREFIX", link, true};
  } else {
    return false;
  }
  while (root->host.size() > 1 && root->host.back() == '/') root->host.pop_back();
  if (root->host == "/") root->host.clear();
  return true;
}

bool LoadRegistry(std::vector<RegistryKey>* keys, std::string* problem) {
  keys->clear();
  RegistrySource source;
  if (!FindRegistrySource(&source)) {
    *problem =
        "no registry: set WINEPREFIX to a Wine prefix, or PLOVIK_REGISTRY to a registry file "
        "together with PLOVIK_DRIVE_C";
    return false;
  }
  std::string bytes, why;
  if (!ReadWholeFile(source.file, &bytes, &why)) {
    *problem = Describe(source) + "cannot be read: " + why;
    return false;
  }
  // A prefix's user.reg is read the way Wine reads it, skipping what Wine
  // skips; a regedit export must be well formed throughout.
  if (ParseWineRegistryFile(bytes, keys)) return true;
  if (!ParseRegistryFile(bytes, keys, &why)) {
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

}  // namespace internal

bool CheckHostSetup(std::string* problem) {
  using internal::Variable;
  std::vector<internal::RegistryKey> keys;
  if (!internal::LoadRegistry(&keys, problem)) return false;
  internal::DriveRoot root;
  if (!internal::FindDriveRoot('C', &root)) {
    std::string prefix;
    *problem = internal::FindPrefix(&prefix)
                   ? "WINEPREFIX: " + prefix + "/dosdevices/c: does not lead to a directory"
                   : "PLOVIK_DRIVE_C is not set: it names the directory that stands for drive C:";
    return false;
  }
  // Only variables that are set are checked; a drive C taken from the prefix was already checked
  // by FindDriveRoot's stat.
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    std::string variable = "PLOVIK_DRIVE_";
    variable.push_back(letter);
    const char* dir = Variable(variable.c_str());
    if (!dir) continue;
    const std::string why = internal::DirectoryProblem(dir);
    if (!why.empty()) {
      *problem = variable + ": " + (*dir ? std::string(dir) + ": " : std::string()) + why;
      return false;
    }
  }
  return true;
}

}  // namespace platform
