// The Linux program's configuration (where the registry and the drives
// are), read from its variables once and checked before it asks anything.
// What the checks passed is what the layer is handed (layer_setup.h).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "linux_program/configuration/host_drives.h"
#include "linux_program/configuration/registry_source.h"
#include "linux_program/configuration/settings.h"
#include "linux_program/registry/registry_model.h"

namespace linux_program {

// A registry value the program reads (under HKEY_CURRENT_USER): its text
// must have a form in code page 932.
struct NeededValue {
  const char* keyPath;
  const char* name;  // "" for the key's default value
};

struct Configuration {
  std::optional<HostDrive> drives[26];  // drives[0] is A:
  RegistrySource source;
  RegistryKeys registry;
};

// Reads the configuration `settings` describe into `config`: every drive,
// and the registry (read once: a pipe can be read only once, and the run
// must not see the file change under it), as far as it can be read; of the
// registry only the keys at `keysRead` and above them (none listed: every
// key). True when the registry, every drive the settings name and the
// needed values are usable; otherwise false with `problem` set to one line
// that names the variable, the file or line and what is wrong.
bool CheckHostSetup(const Settings& settings, const std::vector<std::string>& keysRead,
                    const NeededValue* needed, int count, Configuration* config,
                    std::string* problem);

}  // namespace linux_program
