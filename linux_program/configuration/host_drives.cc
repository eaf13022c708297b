/*
 * Resolves a drive letter to a host directory: a drive setting wins, otherwise the prefix's
 * dosdevices link must stat as a directory; trailing slashes are dropped and "/" is kept as "".
 */
#include "linux_program/configuration/host_drives.h"

#include <sys/stat.h>

namespace linux_program {

bool FindHostDrive(const Settings& settings, char letter, HostDrive* drive) {
  // Clearing bit 0x20 turns 'c' (0x63) into 'C' (0x43); anything outside A to Z after that is
  // refused.
  const char upper = static_cast<char>(letter & ~0x20);
  if (upper < 'A' || upper > 'Z') return false;
  if (const std::optional<std::string>& dir = settings.driveDirs[upper - 'A']) {
    *drive = HostDrive{DriveVariable(upper), *dir};
  } else if (!settings.prefix.empty()) {
    // Wine's own drive links, named in lower case: dosdevices/c: and so on.
    std::string link = settings.prefix + "/dosdevices/";
    link.push_back(static_cast<char>(upper - 'A' + 'a'));
    link.push_back(':');
    struct stat st;
    if (stat(link.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    *drive = HostDrive{"WINEPREFIX", link};
  } else {
    return false;
  }
  drive->host = WithoutTrailingSlashes(drive->host);
  if (drive->host == "/") drive->host.clear();
  return true;
}

}  // namespace linux_program
