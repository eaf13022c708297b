// The layer's host (platform/host.h) as the program's variables describe
// it: the drives of drive_map.h, the registry snapshot while its source
// is still the configured one (registry_source.h), and writes as the Wine
// guard allows them (wine_server.h).
#pragma once

#include "linux_program/wine_server.h"
#include "platform/host.h"

namespace linux_program {

platform::Host& EnvironmentHost();
// From now on every open that may change a file asks `guard` first (null:
// none does).
void GuardWrites(WineGuard* guard);

}  // namespace linux_program
