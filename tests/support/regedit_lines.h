// The few regedit forms the tests write for the game's key, read into the
// layer's keys apart from the Linux program's readers: key lines
// [HKEY_CURRENT_USER\...], and values @= or "name"= a "string" (with the
// escapes \\ and \"), hex:bytes (REG_BINARY) or hex(N):bytes (type N).
// Strings are UTF-8 in the file and code page 932 in the keys, with their
// terminator.
#pragma once

#include <string>
#include <vector>

#include "platform/setup.h"

namespace testing_support {

// The keys `text` describes; a line of another form fails the test.
std::vector<platform::RegistryKey> ReadRegeditLines(const std::string& text);

// A value line of those forms: a string, or bytes as hex: (REG_BINARY) or
// hex(type): (any other type). Name "" is the default value, @.
std::string RegeditStringLine(const std::string& name, const std::string& text);
std::string RegeditBytesLine(const std::string& name, const std::string& bytes,
                             DWORD type = REG_BINARY);

}  // namespace testing_support
