// What the layer stands on: where each drive letter leads on this host, the
// keys of HKEY_CURRENT_USER, and the program's say over writes and message
// boxes. The program builds it once, after its own checks, and hands it over
// before its first call on a file, a key or a box (resources, read from the
// release exe alone, need none); the layer keeps its own copy and asks
// nothing again, so every call of a run sees the setup the checks passed.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/win32.h"

namespace platform {

// Names and string data in code page 932, as the ANSI calls hand them out.
struct RegistryValue {
  std::string name;  // empty for the default value
  DWORD type = REG_NONE;
  std::string data;  // REG_SZ data includes its terminating zero
};

struct RegistryKey {
  std::string path;  // below HKEY_CURRENT_USER, '\'-separated
  std::vector<RegistryValue> values;
};

// Asked right before each call that may change the disk: an open that may
// write or create, a write, setting times or attributes, copying, making or
// removing a directory, deleting. False refuses that call as a sharing
// violation would (another program has the file).
class WriteGate {
 public:
  virtual bool MayWrite() = 0;

 protected:
  ~WriteGate() = default;
};

// Told after each message box has been shown and, if it asked, answered.
class BoxWatcher {
 public:
  // `asked`: the box asked a question; `result`: what MessageBoxA returns.
  virtual void Shown(bool asked, int result) = 0;

 protected:
  ~BoxWatcher() = default;
};

struct Setup {
  // drives[0] is A:, drives[25] Z:: the host directory standing for "X:\"
  // ("/" for the host's root); none where the drive is not mapped.
  std::optional<std::string> drives[26];
  // Every key with its values. A key's parents exist without being listed;
  // names compare without regard to ASCII case, and a key listed twice so
  // is the first one.
  std::vector<RegistryKey> registry;
  // Questions are answered Yes without reading standard input.
  bool answerYes = false;
  WriteGate* writes = nullptr;  // null: every write may go ahead
  BoxWatcher* boxes = nullptr;  // null: nobody is told
};

// A registry name as the layer compares names: ASCII letters in lower case,
// the bytes of each double-byte character as they stand. Two names are one
// name exactly when their folds are equal; a fold is as long as its name.
std::string FoldRegistryName(const std::string& name);

// From now on the layer stands on `setup`. Before the first, no drive is
// mapped and HKEY_CURRENT_USER holds no key. The gate and the watcher must
// outlive every call that may ask them.
void InstallSetup(Setup setup);

}  // namespace platform
