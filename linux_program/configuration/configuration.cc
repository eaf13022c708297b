// CheckHostSetup: the configuration, checked before the program asks
// anything.
#include "linux_program/configuration/configuration.h"

#include <errno.h>
#include <sys/stat.h>

#include <cstring>

#include "linux_program/registry/text.h"

namespace linux_program {
namespace {

// Why `root` cannot stand for a drive; empty when it can.
std::string DirectoryProblem(const std::string& root) {
  struct stat st;
  if (root.empty()) return "names no directory";
  if (stat(root.c_str(), &st) != 0) {
    return std::string("does not exist (") + std::strerror(errno) + ")";
  }
  if (!S_ISDIR(st.st_mode)) return "is not a directory";
  return "";
}

bool CheckDrives(const Settings& settings, const Configuration& config, std::string* problem) {
  if (!config.drives['C' - 'A']) {
    // A non-empty prefix means drive C: came from no variable, so its dosdevices/c: link failed
    // the directory check in FindHostDrive.
    if (!settings.prefix.empty()) {
      *problem = "WINEPREFIX: " + settings.prefix + "/dosdevices/c: does not lead to a directory";
    } else {
      *problem = "PLOVIK_DRIVE_C is not set: it names the directory that stands for drive C:";
      // The note is added whenever the settings hold a WINEPREFIX value, even though no prefix is
      // in use.
      if (settings.winePrefix) *problem += " (PLOVIK_REGISTRY turns WINEPREFIX off)";
    }
    return false;
  }
  // Only drives the settings name are checked here, in order A to Z, and the first bad one is
  // reported; prefix links were already tested as directories when they were looked up.
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    const std::optional<std::string>& dir = settings.driveDirs[letter - 'A'];
    if (!dir) continue;
    const std::string why = DirectoryProblem(*dir);
    if (!why.empty()) {
      *problem = DriveVariable(letter) + ": " + (dir->empty() ? std::string() : *dir + ": ") + why;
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
    const ReadKey* key = FindKey(keys, needed[i].keyPath);
    const ReadValue* value = key ? FindValue(*key, needed[i].name) : nullptr;
    // An absent key or value is no problem here; only a value that is present and not
    // representable stops the run.
    if (!value || value->representable) continue;
    const RegistrySource& source = config.source;
    std::string name;
    // The name becomes UTF-8 for the message; an empty result is taken as the key's default value.
    Cp932ToUtf8Replacing(value->name, &name);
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

bool CheckHostSetup(const Settings& settings, const std::vector<std::string>& keysRead,
                    const NeededValue* needed, int count, Configuration* config,
                    std::string* problem) {
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    HostDrive found;
    std::optional<HostDrive>& drive = config->drives[letter - 'A'];
    // Each slot is reset first, so a reused Configuration keeps no drive that the settings no
    // longer map.
    drive.reset();
    if (FindHostDrive(settings, letter, &found)) drive = found;
  }
  config->registry.clear();
  // The chain stops at the first failure and leaves one problem: the registry's source and loading
  // (only keysRead and the keys above them) come first, then the drives found above, then the
  // needed values.
  return FindRegistrySource(settings, &config->source, problem) &&
         LoadRegistry(settings, keysRead, &config->registry, problem) &&
         CheckDrives(settings, *config, problem) &&
         CheckNeededValues(needed, count, *config, problem);
}

}  // namespace linux_program
