// What the drive letters stand for on this host: a Wine prefix's
// dosdevices links or directories the program's own variables name
// (PLOVIK_DRIVE_C, ...). A PLOVIK_DRIVE_X variable names drive X: whether
// a prefix is used or not.
#pragma once

#include <string>

#include "linux_program/configuration/settings.h"

namespace linux_program {

struct HostDrive {
  std::string variable;  // the environment variable that leads to it
  std::string host;      // the directory standing for "X:\", no trailing '/'; "" for "/"
};

// False when drive `letter` is not mapped.
bool FindHostDrive(const Settings& settings, char letter, HostDrive* drive);

}  // namespace linux_program
