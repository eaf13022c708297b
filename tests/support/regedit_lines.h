// The few regedit forms the tests write for the game's key, read into the
// layer's keys apart from the Linux program's readers: key lines
// [HKEY_CURRENT_USER\...], and values @= or "name"= a "string" (escapes \\
// and \"), hex:bytes (REG_BINARY) or hex(N):bytes (type N). Strings are
// UTF-8 in the file and code page 932 in the keys, with their terminator.
#pragma once

#include <string>
#include <vector>

#include "platform/setup.h"

namespace testing_support {

// The keys `text` describes; a line of another form fails the test.
std::vector<platform::RegistryKey> ReadRegeditLines(const std::string& text);

}  // namespace testing_support
