// CheckHostSetup: the configuration, checked before the program asks
// anything.
#include "linux_program/configuration.h"

#include <errno.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>

#include "linux_program/text.h"

namespace linux_program {
namespace {

// Why `root` cannot stand for a drive; empty when it can.
std::string DirectoryProblem(const std::string& root) {
  // An empty root is answered before stat is reached, so stat never gets an empty path; when stat
  // fails, the errno text goes into the reason.
  struct stat st;
  if (root.empty()) return "names no directory";
  if (stat(root.c_str(), &st) != 0) {
    return std::string("does not exist (") + std::strerror(errno) + ")";
  }
  if (!S_ISDIR(st.st_mode)) return "is not a directory";
  return "";
}

bool CheckDrives(const Configuration& config, std::string* problem) {
  // Drive C: must be mapped whatever else is set; the reason depends on whether FindPrefix finds a
  // prefix, whose dosdevices/c: then led to no directory.
  if (!config.drives['C' - 'A']) {
    std::string prefix;
    if (FindPrefix(&prefix)) {
      *problem = "WINEPREFIX: " + prefix + "/dosdevices/c: does not lead to a directory";
    } else {
      *problem = "PLOVIK_DRIVE_C is not set: it names the directory that stands for drive C:";
      // getenv gives non-null for a set but empty variable, so the note is added even when
      // WINEPREFIX is empty.
      if (std::getenv("WINEPREFIX")) *problem += " (PLOVIK_REGISTRY turns WINEPREFIX off)";
    }
    return false;
  }
  // Every PLOVIK_DRIVE_ variable that is set is checked, whether the drive is used or not, in
  // order A to Z, and only the first bad one is reported.
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    std::string variable = "PLOVIK_DRIVE_";
    variable.push_back(letter);
    const char* dir = std::getenv(variable.c_str());
    if (!dir) continue;
    const std::string why = DirectoryProblem(dir);
    if (!why.empty()) {
      *problem = variable + ": " + (*dir ? std::string(dir) + ": " : std::string()) + why;
      return false;
    }
  }
  return true;
}

// The first needed value whose text has no form in code page 932.
bool CheckNeededValues(const NeededValue* needed, int count, const Configuration& config,
                       std::string* problem) {
  const RegistryKeys& keys = config.registry;
  for (int i = 0; i < count; ++i) {
    const RegistryKey* key = FindKey(keys, needed[i].keyPath);
    const RegistryValue* value = key ? FindValue(*key, needed[i].name) : nullptr;
    // An absent key or value is no problem here; only a value that is present and not
    // representable stops the run.
    if (!value || value->representable) continue;
    const RegistrySource& source = config.source;
    std::string name;
    // A name that cannot be decoded shows as "?", while an empty name means the key's default
    // value.
    if (!Cp932ToUtf8(value->name, &name)) name = "?";
    *problem = source.variable + ": " + source.file + ": line " + std::to_string(value->line) +
               ": " + (name.empty() ? "the default value" : "the value \"" + name + "\"") +
               (value->undecodable ? " holds bytes that are no text (a lone UTF-16 surrogate or a "
                                     "stray byte)"
                                   : " holds text that code page 932 cannot write");
    return false;
  }
  return true;
}

}  // namespace

bool CheckHostSetup(const NeededValue* needed, int count, Configuration* config,
                    std::string* problem) {
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    DriveRoot root;
    std::optional<DriveRoot>& drive = config->drives[letter - 'A'];
    drive.reset();
    if (FindDriveRoot(letter, &root)) drive = root;
  }
  config->registry.clear();
  // The chain stops at the first failure, so problem holds one line: the registry's source, then
  // its loading, then the drives looked up above, then the needed values.
  return FindRegistrySource(&config->source, problem) && LoadRegistry(&config->registry, problem) &&
         CheckDrives(*config, problem) && CheckNeededValues(needed, count, *config, problem);
}

}  // namespace linux_program
