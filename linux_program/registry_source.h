// Where the layer finds the user's registry and what the drive letters
// stand for on this host. Either a Wine prefix (WINEPREFIX: its user.reg
// and its dosdevices links) or variables of our own (PLOVIK_REGISTRY, a
// registry file; PLOVIK_DRIVE_C, ..., the directories standing for the
// drives). The prefix is used only when neither PLOVIK_REGISTRY nor
// PLOVIK_DRIVE_C is set; a PLOVIK_DRIVE_X variable names drive X: in
// either case.
#pragma once

#include <string>

#include "registry_model.h"

namespace platform {
namespace internal {

struct RegistrySource {
  std::string variable;  // the environment variable that leads to the file
  std::string file;      // the file's host path
};

// False, with `problem` saying which variable is missing or empty, when no
// registry source is configured.
bool FindRegistrySource(RegistrySource* source, std::string* problem);

struct DriveRoot {
  std::string variable;  // the environment variable that leads to it
  std::string host;      // the directory standing for "X:\", no trailing '/'
};

// False when drive `letter` is not mapped.
bool FindDriveRoot(char letter, DriveRoot* root);
// The prefix, when the layer takes its drives and registry from one.
bool FindPrefix(std::string* prefix);

// Reads and parses the configured registry file. False, with `problem` set
// to one line naming the variable, the file and what is wrong, when there is
// no source, the file cannot be read, is not a regular file (a pipe will do
// for PLOVIK_REGISTRY), is no registry file or (for a regedit export) has a
// malformed line. `keys` holds what could be read either way.
bool LoadRegistry(RegistryKeys* keys, std::string* problem);

// Reads the registry once, for the rest of the run (see registry.cc).
bool TakeRegistrySnapshot(std::string* problem);
// The keys every registry call sees: the snapshot while the source it was
// read from is still the configured one, else the file read now into
// `fresh`.
const RegistryKeys& CurrentRegistry(RegistryKeys* fresh);

}  // namespace internal
}  // namespace platform
