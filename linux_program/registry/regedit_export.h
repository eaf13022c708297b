// regedit's export format ("REGEDIT4" or "Windows Registry Editor Version
// 5.00"), as the keys under HKEY_CURRENT_USER it describes.
#pragma once

#include <string>

#include "linux_program/registry/registry_model.h"

namespace linux_program {

// Parses an export file's bytes (UTF-16LE or UTF-8 with a byte-order mark,
// UTF-8, or code page 932). Keys of other roots are skipped. False when the
// bytes are not a registry export. A malformed line is skipped and the
// first one is described in `problem` ("line 7: unterminated string").
// Bytes that do not decode and text that code page 932 cannot write are no
// error here: such a value is marked (see ReadValue), and only a value
// the program reads must be representable. `scope` says which keys are
// kept (all by default).
bool ParseRegeditExport(const std::string& bytes, RegistryKeys* keys, std::string* problem,
                        const ReadScope& scope = ReadScope());

}  // namespace linux_program
