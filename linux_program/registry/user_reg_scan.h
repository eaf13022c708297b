// A prefix's user.reg read for one key alone, and only as far as that
// key's end: telling which of many prefixes holds the game must not cost
// reading each of them whole.
#pragma once

#include <string>

namespace linux_program {

enum class UserRegScan {
  HasKey,      // the key is there, its default value names a directory
  NoKey,       // a Wine registry file without the key, or without that value
  NoFile,      // there is no such file
  NoRegistry,  // not a regular file, larger than the program reads, or no
               // Wine registry file
  Unreadable,  // cannot be opened or read: the key may be there
};

// Looks in the Wine registry file at `path` for the key at `keyPath`
// (under HKEY_CURRENT_USER, in code page 932), read as the program reads
// user.reg, with a default value whose text (up to its first NUL) is not
// empty: the game's directory, which HasKey puts in `directory` (code page
// 932). NoRegistry and Unreadable set `problem` to why.
UserRegScan ScanUserReg(const std::string& path, const std::string& keyPath, std::string* directory,
                        std::string* problem);

}  // namespace linux_program
