// The path probe on our layer, set up as the Linux program sets it up
// (drives from WINEPREFIX's links or the PLOVIK_DRIVE_ variables): files
// are named by the host path the layer opened or searched.
//
//   path_probe [INPUT]    INPUT a file of lines, else stdin
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "platform/posix/internal.h"
#include "linux_program/configuration/configuration.h"
#include "linux_program/configuration/layer_setup.h"
#include "tests/paths/path_probe.h"

namespace path_probe {
namespace {

bool RealPath(const std::string& path, std::string* where) {
  char real[PATH_MAX];
  if (realpath(path.c_str(), real) == nullptr) return false;
  *where = real;
  return true;
}

}  // namespace

bool OpenedFile(HANDLE file, std::string* where) {
  using platform::internal::File;
  const auto* open =
      static_cast<const File*>(platform::internal::Lookup(file, platform::internal::Kind::File));
  return open != nullptr && RealPath("/proc/self/fd/" + std::to_string(open->fd), where);
}

bool FoundEntry(const char* path, const WIN32_FIND_DATAA& found, std::string* where) {
  // FindFirstFileA searches the directory the path maps to, up to its last
  // name; the entry is the one of the name it gave.
  std::string host, name;
  if (!platform::internal::ToHostPath(path, &host, true) ||
      !platform::Cp932ToUtf8(found.cFileName, &name)) {
    return false;
  }
  return RealPath(host.substr(0, host.rfind('/') + 1) + name, where);
}

std::string Resolved(const char* path) {
  std::string host;
  return platform::internal::ToHostPath(path, &host) ? host : "";
}

bool ChangeDirectory(const std::string&, const std::string& host) {
  return chdir(host.c_str()) == 0;
}

}  // namespace path_probe

int main(int argc, char** argv) {
  // The drives the program reads from its variables, whatever its checks
  // say of the rest (the probe needs no registry).
  linux_program::Settings settings;
  linux_program::ReadEnvironment(environ, &settings);
  linux_program::Configuration config;
  std::string problem;
  linux_program::CheckHostSetup(settings, {}, nullptr, 0, &config, &problem);
  platform::InstallSetup(linux_program::LayerSetup(config));
  return path_probe::Main(argc, argv);
}
