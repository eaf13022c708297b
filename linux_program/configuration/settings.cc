/*
 * Fills the environment half of Settings from main's envp. Each heeded field and each of the 26
 * drive slots is cleared first. Every NAME=value entry is then matched against the fixed names and
 * the letters A to Z, and the first match of a name wins. Last, prefix is derived from WINEPREFIX,
 * and is left "" when the program's own variables name the registry.
 */
#include "linux_program/configuration/settings.h"

#include <cstring>

namespace linux_program {
namespace {

// `entry` is "name=value": its value, else null.
const char* ValueOf(const char* entry, const char* name) {
  const size_t length = std::strlen(name);
  // The name must be followed at once by '=': with "HOME", "HOMEDIR=x" fails at entry[4], and
  // "HOME=/u" gives "/u". A shorter entry differs at its own '\0' inside strncmp, so entry[length]
  // is never reached.
  return std::strncmp(entry, name, length) == 0 && entry[length] == '=' ? entry + length + 1
                                                                        : nullptr;
}

}  // namespace

std::string DriveVariable(char letter) { return std::string("PLOVIK_DRIVE_") + letter; }

std::string WithoutTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

void ReadEnvironment(char* const* envp, Settings* settings) {
  struct Heeded {
    std::string name;
    std::optional<std::string>* field;
  };
  Heeded heeded[] = {
      {"WINEPREFIX", &settings->winePrefix},
      {"PLOVIK_REGISTRY", &settings->registryFile},
      {"HOME", &settings->home},
      {"XDG_CONFIG_HOME", &settings->configHome},
      {"XDG_DATA_HOME", &settings->dataHome},
      {"TMPDIR", &settings->tmpDir},
  };
  // Cleared first, because the loops below fill only fields that are still empty.
  for (Heeded& one : heeded) one.field->reset();
  for (std::optional<std::string>& dir : settings->driveDirs) dir.reset();
  for (char* const* entry = envp; entry && *entry; ++entry) {
    for (Heeded& one : heeded) {
      const char* value = ValueOf(*entry, one.name.c_str());
      // Only an unset field takes a value, so a name repeated in envp keeps its first value.
      if (value && !*one.field) *one.field = value;
    }
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
      const char* value = ValueOf(*entry, DriveVariable(letter).c_str());
      std::optional<std::string>& dir = settings->driveDirs[letter - 'A'];
      if (value && !dir) dir = value;
    }
  }
  settings->prefix.clear();
  // Checked after the whole loop, so PLOVIK_REGISTRY or PLOVIK_DRIVE_C counts wherever it stood in
  // envp; an empty WINEPREFIX also leaves prefix "".
  if (settings->winePrefix && !settings->winePrefix->empty() && !settings->NamesOwnRegistry())
    settings->prefix = WithoutTrailingSlashes(*settings->winePrefix);
}

}  // namespace linux_program
