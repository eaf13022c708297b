// The release's expected values, read from tests/fixture/release.json: the
// statement the tests hold apart from the product's sources.
#pragma once

#include <string>
#include <vector>

namespace release_facts {

struct Box {
  std::string text;  // UTF-8
  unsigned style;    // MessageBoxA's uType
};

struct Payload {
  std::string type;    // resource type name
  int id;              // resource id
  std::string value;   // registry value naming the directory ("" = default)
  std::string joined;  // appended to the directory
  std::string file;    // the file's name on disk
  // Last-write time, local time.
  int year, month, day, hour, minute, second;
};

const std::string& Caption();  // UTF-8
const std::string& KeyPath();  // UTF-8, under HKEY_CURRENT_USER
// The key's path as Wine's server spells it in a prefix's user.reg
// (tests/pylib/registry.py states the spelling).
const std::string& KeyInUserReg();
// "confirm", "done", "package_broken", "write_failed" or "not_installed".
const Box& BoxNamed(const std::string& name);
// In the order of writing.
const std::vector<Payload>& Payloads();
// The Linux program's exit code for an outcome: "done", "answered_no",
// "not_started", ... (the exe's is always 0).
int LinuxExitCode(const std::string& outcome);

}  // namespace release_facts
