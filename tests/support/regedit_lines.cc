/*
 * Turns the tests' regedit text into registry keys and builds value lines back in the same forms.
 * ReadRegeditLines walks the text line by line, opening a key on each bracketed HKEY_CURRENT_USER
 * line and passing each @ or quoted line to ValueOf. ValueOf unquotes names and strings through
 * Quoted, reads hex lists through HexBytes and converts strings to code page 932.
 * RegeditStringLine and RegeditBytesLine write lines through Escaped and NameOf.
 */
#include "tests/support/regedit_lines.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

#include "tests/support/code_page.h"

namespace testing_support {
namespace {

const char kKeyStart[] = "[HKEY_CURRENT_USER\\";

// `in` from just after an opening quote to the closing one, unescaped;
// `*end` just after the closing quote.
std::string Quoted(const std::string& in, size_t from, size_t* end) {
  std::string out;
  size_t i = from;
  for (; i < in.size() && in[i] != '"'; ++i) {
    // A backslash makes the next character literal, so \" adds a quote instead of ending the
    // string; a lone backslash at the very end is kept as it is.
    if (in[i] == '\\' && i + 1 < in.size()) ++i;
    out += in[i];
  }
  *end = i + 1;
  return out;
}

std::string HexBytes(const std::string& list) {
  std::string bytes;
  std::stringstream in(list);
  for (std::string pair; std::getline(in, pair, ',');) {
    // Empty pieces, as from a trailing comma, are skipped; each piece is read as hex, so "0a"
    // gives byte 10.
    if (!pair.empty()) bytes += static_cast<char>(std::strtoul(pair.c_str(), nullptr, 16));
  }
  return bytes;
}

platform::RegistryValue ValueOf(const std::string& line) {
  platform::RegistryValue value;
  size_t at = 1;
  // For the default value @ the name stays empty and `at` stays 1, the position of the '=' that
  // follows @.
  if (line[0] == '"') value.name = ToCp932(Quoted(line, 1, &at));
  EXPECT_EQ('=', line[at]) << line;
  const std::string data = line.substr(at + 1);
  if (!data.empty() && data[0] == '"') {
    size_t end = 0;
    value.type = REG_SZ;
    // The terminator is appended because the keys hold strings with it.
    value.data = ToCp932(Quoted(data, 1, &end)) + std::string(1, '\0');
  } else if (data.rfind("hex:", 0) == 0) {
    value.type = REG_BINARY;
    value.data = HexBytes(data.substr(4));
  } else if (data.rfind("hex(", 0) == 0) {
    const size_t close = data.find("):");
    // The type is the hex number between "hex(" and ')', so "hex(7):" gives type 7.
    value.type = static_cast<DWORD>(std::strtoul(data.c_str() + 4, nullptr, 16));
    value.data = HexBytes(data.substr(close + 2));
  } else {
    ADD_FAILURE() << "a value line the tests do not write: " << line;
  }
  return value;
}

std::string Escaped(const std::string& text) {
  std::string escaped;
  for (char c : text) escaped += c == '\\' || c == '"' ? std::string{'\\', c} : std::string(1, c);
  return escaped;
}

std::string NameOf(const std::string& name) {
  return name.empty() ? "@" : "\"" + Escaped(name) + "\"";
}

}  // namespace

std::string RegeditStringLine(const std::string& name, const std::string& text) {
  return NameOf(name) + "=\"" + Escaped(text) + "\"";
}

std::string RegeditBytesLine(const std::string& name, const std::string& bytes, DWORD type) {
  std::ostringstream line;
  line << NameOf(name) << "=hex";
  if (type != REG_BINARY) line << "(" << std::hex << type << ")";
  line << ":";
  const char* digits = "0123456789abcdef";
  for (size_t i = 0; i < bytes.size(); ++i) {
    const unsigned char byte = static_cast<unsigned char>(bytes[i]);
    line << (i == 0 ? "" : ",") << digits[byte >> 4] << digits[byte & 15];
  }
  return line.str();
}

std::vector<platform::RegistryKey> ReadRegeditLines(const std::string& text) {
  std::vector<platform::RegistryKey> keys;
  std::stringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line == "REGEDIT4") continue;
    if (line.rfind(kKeyStart, 0) == 0 && line.back() == ']') {
      // The path runs from the end of the prefix up to the closing ']'. Because sizeof counts the
      // prefix's terminating null, the length is the line's size minus the prefix's length and one
      // more for the bracket.
      keys.push_back(
          {ToCp932(line.substr(sizeof kKeyStart - 1, line.size() - sizeof kKeyStart)), {}});
    } else if ((line[0] == '@' || line[0] == '"') && !keys.empty()) {
      keys.back().values.push_back(ValueOf(line));
    } else {
      ADD_FAILURE() << "a line the tests do not write: " << line;
    }
  }
  return keys;
}

}  // namespace testing_support
