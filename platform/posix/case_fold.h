// Names compared without regard to letter case, the way Wine compares file
// names in a prefix: Unicode's simple case pairs, for the letters code page
// 932 can write (Latin, full-width Latin, Greek, Cyrillic, Roman numerals).
#pragma once

#include <cstdint>
#include <string>

namespace platform {
namespace internal {

// `utf8` with every upper-case letter of those scripts made lower case.
// Bytes that are not valid UTF-8 are kept as they are.
std::string FoldCase(const std::string& utf8);
// The upper-case letter of code point `cp` among those scripts, else `cp`.
uint32_t UpperCase(uint32_t cp);

}  // namespace internal
}  // namespace platform
