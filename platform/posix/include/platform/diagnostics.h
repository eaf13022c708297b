// What the layer noted about the last failures of a run, so that the Linux
// program can name the file or the value when an update fails. Win32 paths
// and registry names are in code page 932.
#pragma once

#include <string>

namespace platform {

// The last file CreateFileA could not open or WriteFile could not write.
struct FileFailure {
  bool happened = false;
  std::string path;  // as the caller named it
  std::string host;  // where it leads on the host; "" when nowhere
  int error = 0;     // the host's reason, an errno value
};
bool LastFileFailure(FileFailure* failure);

// The last registry read: the key RegOpenKeyExA was asked for, or the
// value RegQueryValueExA was, with the call's result.
struct RegistryRead {
  bool happened = false;
  std::string key;  // below HKEY_CURRENT_USER
  bool keyOpened = false;
  bool queried = false;  // a value was asked for
  std::string value;     // "" for the default value
  long status = 0;       // the last call's LSTATUS
  bool empty = false;    // the value found holds no text before its end
};
bool LastRegistryRead(RegistryRead* read);

}  // namespace platform
