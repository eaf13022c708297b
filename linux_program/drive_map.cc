/*
 * Resolves a drive letter to the host directory that stands for it. A PLOVIK_DRIVE_X variable
 * wins; otherwise the Wine prefix's dosdevices link is used, but only when FindPrefix allows a
 * prefix. Either way trailing slashes are dropped, and a root of "/" becomes empty, so host +
 * "/file" still gives "/file".
 */
#include "linux_program/drive_map.h"

#include <sys/stat.h>

#include <cstdlib>

namespace linux_program {

bool FindPrefix(std::string* prefix) {
  const char* wine = std::getenv("WINEPREFIX");
  // A prefix is refused whenever the program's own variables are set, so drives and registry never
  // mix the two sources.
  if (!wine || !*wine || std::getenv("PLOVIK_REGISTRY") || std::getenv("PLOVIK_DRIVE_C")) {
    return false;
  }
  *prefix = wine;
  while (prefix->size() > 1 && prefix->back() == '/') prefix->pop_back();
  return true;
}

bool FindDriveRoot(char letter, DriveRoot* root) {
  // Clearing bit 0x20 upper-cases an ASCII letter: 'c' (0x63) becomes 'C' (0x43).
  const char upper = static_cast<char>(letter & ~0x20);
  if (upper < 'A' || upper > 'Z') return false;
  std::string variable = "PLOVIK_DRIVE_";
  variable.push_back(upper);
  std::string prefix;
  if (const char* dir = std::getenv(variable.c_str())) {
    *root = DriveRoot{variable, dir};
  } else if (FindPrefix(&prefix)) {
    // Wine's own drive links, named in lower case: dosdevices/c: and so on.
    std::string link = prefix + "/dosdevices/";
    link.push_back(static_cast<char>(upper - 'A' + 'a'));
    link.push_back(':');
    struct stat st;
    // stat follows the link, so a dangling link or one to a non-directory leaves the drive
    // unmapped.
    if (stat(link.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    *root = DriveRoot{"WINEPREFIX", link};
  } else {
    return false;
  }
  while (root->host.size() > 1 && root->host.back() == '/') root->host.pop_back();
  if (root->host == "/") root->host.clear();
  return true;
}

}  // namespace linux_program
