// The layer's side of platform/host.h: every drive and registry lookup, and
// every open that may change a file, asks the host the program set.
#include "platform/host.h"

#include "internal.h"

namespace platform {
namespace {

Host* g_host = nullptr;

}  // namespace

void SetHost(Host* host) { g_host = host; }

namespace internal {

bool FindDriveRoot(char letter, DriveRoot* root) {
  const char upper = static_cast<char>(letter & ~0x20);
  if (upper < 'A' || upper > 'Z' || g_host == nullptr) return false;
  return g_host->DriveRoot(upper, &root->host);
}

const RegistryKeys& CurrentRegistry(RegistryKeys* fresh) {
  fresh->clear();
  return g_host != nullptr ? g_host->Registry(fresh) : *fresh;
}

bool HostMayWrite() { return g_host == nullptr || g_host->MayWrite(); }

}  // namespace internal
}  // namespace platform
