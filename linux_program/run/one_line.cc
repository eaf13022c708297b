/*
 * Escapes a text byte by byte so that the line holds no line break or control byte and still maps
 * back to its bytes.
 */
#include "linux_program/run/one_line.h"

#include <cstdio>

namespace linux_program {

std::string OneLine(const std::string& text, bool backslashes) {
  std::string line;
  line.reserve(text.size());
  for (const char c : text) {
    const unsigned char byte = static_cast<unsigned char>(c);
    if (c == '\t') {
      line += "\\t";
    } else if (c == '\n') {
      line += "\\n";
    } else if (c == '\\' && backslashes) {
      line += "\\\\";
    } else if (byte < 0x20 || byte == 0x7F) {
      char escaped[5];
      std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
      line += escaped;
    } else {
      line += c;
    }
  }
  return line;
}

}  // namespace linux_program
