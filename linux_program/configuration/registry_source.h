// Where the program finds the user's registry: the Wine prefix's user.reg
// or a registry file of our own variable (PLOVIK_REGISTRY). The prefix is
// used only when neither PLOVIK_REGISTRY nor PLOVIK_DRIVE_C is set
// (configuration/settings.h).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "linux_program/configuration/settings.h"
#include "linux_program/registry/registry_model.h"

namespace linux_program {

struct RegistrySource {
  std::string variable;  // the environment variable that leads to the file
  std::string file;      // the file's host path
};

// False, with `problem` saying which variable is missing or empty, when
// `settings` name no registry source.
bool FindRegistrySource(const Settings& settings, RegistrySource* source, std::string* problem);

// Reads and parses the registry file `settings` name, for the keys at
// `keysRead` alone and the keys above them: a file of millions of keys
// costs no more memory than its own size (none listed: every key). False,
// with `problem` set
// to one line naming the variable, the file and what is wrong, when there is
// no source, the file cannot be read, is not a regular file (a pipe will do
// for PLOVIK_REGISTRY), is no registry file or (for a regedit export) has a
// malformed line. `keys` holds what could be read either way.
bool LoadRegistry(const Settings& settings, const std::vector<std::string>& keysRead,
                  RegistryKeys* keys, std::string* problem);

}  // namespace linux_program
