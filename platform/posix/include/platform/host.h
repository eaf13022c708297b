// What the layer stands on: where each drive letter leads on this host, the
// keys of HKEY_CURRENT_USER and whether a file may be changed now. The program that uses the layer
// finds them and hands them over before its first Win32 call; until then no drive is mapped and
// HKEY_CURRENT_USER holds no key.
#pragma once

#include <string>

#include "platform/registry_model.h"

namespace platform {

class Host {
 public:
  // The directory standing for "X:\" of drive `letter` ('A' to 'Z'), ""
  // for the host's root, without a trailing '/'; false when it is unmapped.
  virtual bool DriveRoot(char letter, std::string* host) = 0;
  // The keys every registry call sees; `fresh` is room for keys read now.
  virtual const internal::RegistryKeys& Registry(internal::RegistryKeys* fresh) = 0;
  // Asked before each open that may change a file; false refuses that open
  // as a sharing violation would (another program has the file).
  virtual bool MayWrite() { return true; }

 protected:
  ~Host() = default;
};

// From now on the layer asks `host` (null: nothing is mapped).
void SetHost(Host* host);

}  // namespace platform
