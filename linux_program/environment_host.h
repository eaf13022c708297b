// The layer's host (platform/host.h) as the program's variables describe
// it: the drives of drive_map.h, and the registry snapshot while its source
// is still the configured one (registry_source.h).
#pragma once

#include "platform/host.h"

namespace linux_program {

platform::Host& EnvironmentHost();

}  // namespace linux_program
