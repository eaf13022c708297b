// What the program hands the layer (platform/setup.h): the drives and the
// registry its checks passed (configuration.h), made once into the layer's
// setup. Nothing is read again here: the layer gets what was checked.
#pragma once

#include <vector>

#include "linux_program/configuration/configuration.h"
#include "platform/setup.h"

namespace linux_program {

// The keys of `keys` as the layer takes them.
std::vector<platform::RegistryKey> LayerKeys(const RegistryKeys& keys);

// The layer's drives and registry from `config`; the rest of the setup
// (answers, the write gate, the box watcher) is the caller's to fill.
platform::Setup LayerSetup(const Configuration& config);

}  // namespace linux_program
