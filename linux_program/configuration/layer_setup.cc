/*
 * Copies the checked configuration into the layer's setup: each key's path with its values in
 * their order, and each mapped drive's host directory.
 */
#include "linux_program/configuration/layer_setup.h"

namespace linux_program {

std::vector<platform::RegistryKey> LayerKeys(const RegistryKeys& keys) {
  std::vector<platform::RegistryKey> layer;
  layer.reserve(keys.size());
  for (const ReadKey& key : keys) {
    platform::RegistryKey& added = layer.emplace_back();
    added.path = key.path;
    for (const ReadValue& value : key.values) {
      added.values.push_back(value);  // the layer's part of it
    }
  }
  return layer;
}

platform::Setup LayerSetup(const Configuration& config) {
  platform::Setup setup;
  for (int i = 0; i < 26; ++i) {
    if (config.drives[i])
      setup.drives[i] = config.drives[i]->host.empty() ? "/" : config.drives[i]->host;
  }
  setup.registry = LayerKeys(config.registry);
  return setup;
}

}  // namespace linux_program
