// Fuzzes what the Linux program reads from the host: a registry file (as
// Wine's user.reg and as a regedit export, in any encoding) and the Win32
// paths its values name. Each input is parsed by both readers; then the
// input itself and every string value either reader found are mapped as
// Win32 paths, once from a current directory on a drive and once from one
// on no drive.
//
// The oracle, besides the sanitizers: a mapped path lies under one of the
// drive roots, lexically (no "." or ".." names, no way back out), whatever
// the path holds; or it leads nowhere.
#include <ftw.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "internal.h"
#include "linux_program/environment_host.h"
#include "linux_program/regedit_export.h"
#include "linux_program/wine_registry_file.h"

namespace {

std::string g_base;                // the scratch directory, on no drive
std::vector<std::string> g_roots;  // the drives' directories
std::string g_onDrive;             // a current directory on drive C: (and E:)

void Fail(const char* what, const std::string& win32, const std::string& host) {
  std::fprintf(stderr, "%s: win32 path [%s] -> host [%s]\n", what, win32.c_str(), host.c_str());
  abort();
}

void CheckContained(const std::string& win32) {
  std::string host;
  if (!platform::internal::ToHostPath(win32.c_str(), &host)) return;  // leads nowhere
  bool under = false;
  for (const std::string& root : g_roots) {
    under = under || host == root || host.compare(0, root.size() + 1, root + "/") == 0;
  }
  if (!under) Fail("outside every drive", win32, host);
  for (size_t start = 0; start <= host.size();) {
    size_t end = host.find('/', start);
    if (end == std::string::npos) end = host.size();
    const std::string name = host.substr(start, end - start);
    if (name == "." || name == "..") Fail("a dot name", win32, host);
    start = end + 1;
  }
}

void MapFromBothDirectories(const std::string& win32) {
  if (win32.size() > 1024) return;
  if (chdir(g_onDrive.c_str()) == 0) CheckContained(win32);
  if (chdir(g_base.c_str()) == 0) CheckContained(win32);
}

void MapValues(const platform::internal::RegistryKeys& keys) {
  for (const auto& key : keys) {
    for (const auto& value : key.values) {
      const std::string data = value.data.substr(0, value.data.find('\0'));
      if (!data.empty()) MapFromBothDirectories(data);
    }
  }
}

int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) { return remove(path); }

void RemoveScratch() { nftw(g_base.c_str(), RemoveEntry, 8, FTW_DEPTH | FTW_PHYS); }

std::string MakeDirectory(const std::string& path) {
  mkdir(path.c_str(), 0777);
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char pattern[] = "/tmp/plovik-fuzz-XXXXXX";
  if (!mkdtemp(pattern)) abort();
  g_base = pattern;
  std::atexit(RemoveScratch);
  const std::string c = MakeDirectory(g_base + "/c");
  const std::string d = MakeDirectory(g_base + "/d");
  const std::string e = MakeDirectory(c + "/Game");  // a drive inside another
  MakeDirectory(e + "/DLL");
  MakeDirectory(d + "/Game");
  g_onDrive = e + "/DLL";
  g_roots = {c, d, e};
  setenv("PLOVIK_DRIVE_C", c.c_str(), 1);
  setenv("PLOVIK_DRIVE_D", d.c_str(), 1);
  setenv("PLOVIK_DRIVE_E", e.c_str(), 1);
  unsetenv("WINEPREFIX");
  unsetenv("PLOVIK_REGISTRY");
  platform::SetHost(&linux_program::EnvironmentHost());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  platform::internal::RegistryKeys keys;
  if (platform::internal::ParseWineRegistryFile(bytes, &keys)) MapValues(keys);
  std::string problem;
  platform::internal::ParseRegeditExport(bytes, &keys, &problem);
  MapValues(keys);
  MapFromBothDirectories(bytes.substr(0, bytes.find('\0')));
  return 0;
}
