// Steam's text KeyValues files ("VDF"), as steamapps/libraryfolders.vdf
// lists a Steam installation's libraries. Debian packages no reader for
// them; this one reads the text form only.
#pragma once

#include <string>
#include <vector>

namespace linux_program {

// A key with either a string value or a block of keys.
struct VdfNode {
  std::string key;
  std::string value;
  bool block = false;
  std::vector<VdfNode> children;
};

// Parses `text` into the keys at its top level. Strings are quoted (with
// the escapes \\ \" \n \t) or bare words; "//" starts a comment; a
// conditional such as [$WIN32] after a value is read and ignored. False,
// with `problem` naming the line and what is wrong, on malformed text or
// blocks nested deeper than Steam ever writes them.
bool ParseVdf(const std::string& text, std::vector<VdfNode>* top, std::string* problem);

// The library directories libraryfolders.vdf lists: each block's "path"
// under "libraryfolders", or (the older form) a numbered key's value.
// Keys match in any letter case, as Steam reads them.
bool SteamLibraryPaths(const std::string& text, std::vector<std::string>* paths,
                       std::string* problem);

}  // namespace linux_program
