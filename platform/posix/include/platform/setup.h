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

// Shows each message box to the person and takes the answer: the program's
// side of MessageBoxA. The layer decides what a style asks and what the call
// returns; the presenter decides how the box looks and how it is answered.
class BoxPresenter {
 public:
  // `caption` and `text` in code page 932, as MessageBoxA was handed them
  // ("Error" for no caption); `style` is its style, `asks` whether the box
  // asks a question (Yes/No or OK/Cancel). True for Yes or OK; what a box
  // that asks nothing returns is not used.
  virtual bool Show(const std::string& caption, const std::string& text, UINT style, bool asks) = 0;

 protected:
  ~BoxPresenter() = default;
};

struct Setup {
  // drives[0] is A:, drives[25] Z:: the host directory standing for "X:\"
  // ("/" for the host's root); none where the drive is not mapped.
  std::optional<std::string> drives[26];
  // Every key with its values. A key's parents exist without being listed;
  // names compare without regard to ASCII case, and a key listed twice so
  // is the first one.
  std::vector<RegistryKey> registry;
  WriteGate* writes = nullptr;  // null: every write may go ahead
  // Null: no box can be shown, and MessageBoxA fails as Windows' does
  // where there is no desktop to show it on.
  BoxPresenter* presenter = nullptr;
};

// A registry name as the layer compares names: ASCII letters in lower case,
// the bytes of each double-byte character as they stand. Two names are one
// name exactly when their folds are equal; a fold is as long as its name.
std::string FoldRegistryName(const std::string& name);
// Whether `a` and `b` are one registry name: their folds are equal.
bool EqualNoCase(const std::string& a, const std::string& b);

// From now on the layer stands on `setup`. Before the first, no drive is
// mapped, HKEY_CURRENT_USER holds no key and no box can be shown. The gate
// and the presenter must outlive every call that may ask them.
void InstallSetup(Setup setup);

}  // namespace platform
