// What the program was started with: its command line and the environment
// variables it heeds, read once at the start of main into one value. The
// search, the readers, the guard and the presenter take this value; nothing
// reads the environment again.
#pragma once

#include <optional>
#include <string>

namespace linux_program {

struct Settings {
  // The command line.
  std::string exe;                          // PATH/TO/PlovikUpdate.exe
  bool answerYes = false;                   // -y, --yes
  std::optional<std::string> prefixOption;  // --prefix DIR

  // The environment.
  std::optional<std::string> winePrefix;     // WINEPREFIX
  std::optional<std::string> registryFile;   // PLOVIK_REGISTRY
  std::optional<std::string> driveDirs[26];  // PLOVIK_DRIVE_A ... PLOVIK_DRIVE_Z
  std::optional<std::string> home;           // HOME
  std::optional<std::string> configHome;     // XDG_CONFIG_HOME
  std::optional<std::string> dataHome;       // XDG_DATA_HOME
  std::optional<std::string> tmpDir;         // TMPDIR

  // The Wine prefix the run uses, no trailing '/': the one --prefix or
  // WINEPREFIX names or the search chose (search/prefix_choice.h); "" when
  // the program's own variables name the registry and drives instead.
  std::string prefix;

  // PLOVIK_REGISTRY or PLOVIK_DRIVE_C is set: they name the registry and
  // the drives, and no prefix is used.
  bool NamesOwnRegistry() const { return registryFile.has_value() || driveDirs['C' - 'A']; }
};

// The variables `Settings` heeds, from `envp` (NAME=value strings, null at
// the end, as main's environment); the command line's fields are left as
// they are. The first of a name repeated counts, as getenv takes it.
void ReadEnvironment(char* const* envp, Settings* settings);

// The name of the variable for drive `letter` ('A' to 'Z'): PLOVIK_DRIVE_X.
std::string DriveVariable(char letter);

// `path` without trailing '/' (but "/" itself).
std::string WithoutTrailingSlashes(std::string path);

}  // namespace linux_program
