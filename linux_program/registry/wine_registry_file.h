// Wine's own registry file ("WINE REGISTRY Version 2"), as a prefix keeps
// HKEY_CURRENT_USER in its user.reg.
#pragma once

#include <string>

#include "linux_program/registry/registry_model.h"

namespace linux_program {

// Parses the file's bytes into the keys it holds, names and string data in
// code page 932 as the ANSI functions hand them out (characters the code
// page lacks become '?'). Lines that Wine skips when it loads the file are
// skipped here too. False when the bytes are not a Wine registry file.
// `scope` says which keys are kept (all by default).
bool ParseWineRegistryFile(const std::string& bytes, RegistryKeys* keys,
                           const ReadScope& scope = ReadScope());

// The name a key line of the file gives ("[Software\\Trevalune] 1700"),
// decoded as the reader above decodes it, in UTF-16 units. False when
// `line` is no key line it reads.
bool ParseWineKeyLine(const std::string& line, std::u16string* name);

}  // namespace linux_program
