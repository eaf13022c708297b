/*
 * Serves the platform host from the environment: drives come from FindDriveRoot, and the registry
 * from CurrentRegistry.
 */
#include "linux_program/environment_host.h"

#include "linux_program/drive_map.h"
#include "linux_program/registry_source.h"

namespace linux_program {
namespace {

WineGuard* g_guard = nullptr;

class FromEnvironment : public platform::Host {
 public:
  bool DriveRoot(char letter, std::string* host) override {
    linux_program::DriveRoot root;
    if (!FindDriveRoot(letter, &root)) return false;
    *host = root.host;
    return true;
  }
  const RegistryKeys& Registry(RegistryKeys* fresh) override { return CurrentRegistry(fresh); }
  // With no guard installed through GuardWrites, every write is allowed; otherwise the guard
  // decides each time.
  bool MayWrite() override { return g_guard == nullptr || g_guard->MayWrite(); }
};

}  // namespace

platform::Host& EnvironmentHost() {
  static FromEnvironment host;
  return host;
}

void GuardWrites(WineGuard* guard) { g_guard = guard; }

}  // namespace linux_program
