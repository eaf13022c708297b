// The Linux program's configuration (where the registry and the drives
// are), read from its variables once and checked before it asks anything.
// What the checks passed is what the layer is handed (layer_setup.h).
#pragma once

#include <optional>
#include <string>

#include "linux_program/drive_map.h"
#include "linux_program/registry_model.h"
#include "linux_program/registry_source.h"

namespace linux_program {

// A registry value the program reads (under HKEY_CURRENT_USER): its text
// must have a form in code page 932.
struct NeededValue {
  const char* keyPath;
  const char* name;  // "" for the key's default value
};

struct Configuration {
  std::optional<DriveRoot> drives[26];  // drives[0] is A:
  RegistrySource source;
  RegistryKeys registry;
};

// Reads the configuration into `config`: every drive, and the registry
// (read once: a pipe can be read only once, and the run must not see the
// file change under it), as far as it can be read. True when the registry, every drive the
// environment names and the needed values are usable; otherwise false with
// `problem` set to one line that names the variable, the file or line and
// what is wrong.
bool CheckHostSetup(const NeededValue* needed, int count, Configuration* config,
                    std::string* problem);

}  // namespace linux_program
