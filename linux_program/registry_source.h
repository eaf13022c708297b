// Where the program finds the user's registry: a Wine prefix's user.reg
// (WINEPREFIX) or a registry file of our own variable (PLOVIK_REGISTRY).
// The prefix is used only when neither PLOVIK_REGISTRY nor PLOVIK_DRIVE_C
// is set (drive_map.h).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "linux_program/registry_model.h"

namespace linux_program {

// The largest registry file the program reads.
constexpr size_t kMaxRegistryBytes = 64 << 20;

struct RegistrySource {
  std::string variable;  // the environment variable that leads to the file
  std::string file;      // the file's host path
};

// False, with `problem` saying which variable is missing or empty, when no
// registry source is configured.
bool FindRegistrySource(RegistrySource* source, std::string* problem);

// Reads and parses the configured registry file. False, with `problem` set
// to one line naming the variable, the file and what is wrong, when there is
// no source, the file cannot be read, is not a regular file (a pipe will do
// for PLOVIK_REGISTRY), is no registry file or (for a regedit export) has a
// malformed line. `keys` holds what could be read either way.
bool LoadRegistry(RegistryKeys* keys, std::string* problem);

// From now on a registry file is read for the keys at `paths` alone (and
// the keys above them): a file of millions of keys costs no more memory
// than its own size. None listed: every key.
void ReadOnlyKeys(const std::vector<std::string>& paths);

}  // namespace linux_program
