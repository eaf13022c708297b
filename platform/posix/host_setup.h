// Where the layer finds the user's registry and what the drive letters
// stand for on this host. Either a Wine prefix (WINEPREFIX: its user.reg
// and its dosdevices links) or variables of our own (PLOVIK_REGISTRY, a
// registry file; PLOVIK_DRIVE_C, ..., the directories standing for the
// drives). The prefix is used only when neither PLOVIK_REGISTRY nor
// PLOVIK_DRIVE_C is set; a PLOVIK_DRIVE_X variable names drive X: in
// either case.
#pragma once

#include <string>
#include <vector>

#include "registry_file.h"

namespace platform {
namespace internal {

struct RegistrySource {
  std::string variable;  // the environment variable that leads to the file
  std::string file;      // the file's host path
};

// False when no registry source is configured.
bool FindRegistrySource(RegistrySource* source);

struct DriveRoot {
  std::string variable;  // the environment variable that leads to it
  std::string host;      // the directory standing for "X:\", no trailing '/'
  bool foldsCase;        // names below it match without regard to case
};

// False when drive `letter` is not mapped.
bool FindDriveRoot(char letter, DriveRoot* root);

// Reads and parses the configured registry file. False, with `problem` set
// to one line naming the variable, the file and what is wrong, when there is
// no source, the file cannot be read or is no registry file, or (for a
// regedit export) a line is malformed. `keys` holds what could be read
// either way.
bool LoadRegistry(std::vector<RegistryKey>* keys, std::string* problem);

}  // namespace internal
}  // namespace platform
