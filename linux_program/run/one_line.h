// Text from the disk on one line of the program's output, whatever its
// bytes: a path or a registry value may hold a tab, a line end or a
// terminal's control characters.
#pragma once

#include <string>

namespace linux_program {

// `text` with tab and newline as \t and \n, each other control character
// (below 0x20, and 0x7F) as \xHH, and, with `backslashes`, '\' as \\, so
// that the line reads back to the bytes.
std::string OneLine(const std::string& text, bool backslashes);

}  // namespace linux_program
