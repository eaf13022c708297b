// The Linux program's configuration (where the registry and the drives
// are), checked before it asks anything, and handed to the layer.
#pragma once

#include <string>

namespace linux_program {

// A registry value the program reads (under HKEY_CURRENT_USER): its text
// must have a form in code page 932.
struct NeededValue {
  const char* keyPath;
  const char* name;  // "" for the key's default value
};

// True when the registry source, every drive the environment names and
// the needed values are usable; otherwise false with `problem` set to one
// line that names the variable, the file or line and what is wrong. Reads
// the registry, once: every registry call of the run sees what it read. The
// layer then takes its drives and registry from this configuration.
bool CheckHostSetup(const NeededValue* needed, int count, std::string* problem);

}  // namespace linux_program
