// What the drive letters stand for on this host: a Wine prefix's
// dosdevices links (WINEPREFIX) or directories our own variables name
// (PLOVIK_DRIVE_C, ...). The prefix is used only when neither
// PLOVIK_REGISTRY nor PLOVIK_DRIVE_C is set; a PLOVIK_DRIVE_X variable
// names drive X: in either case.
#pragma once

#include <string>

namespace linux_program {

struct DriveRoot {
  std::string variable;  // the environment variable that leads to it
  std::string host;      // the directory standing for "X:\", no trailing '/'
};

// False when drive `letter` is not mapped.
bool FindDriveRoot(char letter, DriveRoot* root);
// The prefix, when the program takes its drives and registry from one.
bool FindPrefix(std::string* prefix);

}  // namespace linux_program
