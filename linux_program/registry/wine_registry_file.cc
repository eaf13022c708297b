// Reading Wine's registry file. Wine writes names and strings in escaped
// ASCII: "\\" and "\"" for themselves, C escapes for control characters,
// "\x30a2" for each UTF-16 unit above 127. Key lines read
// [Software\\Trevalune] 1700000000 (the number is a time); values read
// "name"=..., with the data in one of the forms in ParseData. A line that
// Wine cannot read is left out and the load goes on (but see the value's
// name below).
#include "linux_program/registry/wine_registry_file.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "linux_program/registry/text.h"

namespace linux_program {
namespace {

constexpr char kHeader[] = "WINE REGISTRY Version 2";

bool IsSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }
bool IsHex(char c) { return HexDigit(c) >= 0; }

// UTF-16 units to code page 932; a character the code page lacks (or a
// lone surrogate) becomes '?', as the ANSI functions give it.
std::string ToAnsi(const std::u16string& units) {
  std::string utf8, ansi;
  for (size_t i = 0; i < units.size(); ++i) {
    uint32_t cp = units[i];
    if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
        units[i + 1] < 0xE000) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (units[++i] - 0xDC00u);
    }
    AppendUtf8(cp >= 0xD800 && cp < 0xE000 ? '?' : cp, &utf8);
  }
  Utf8ToCp932OrQuestionMarks(utf8, &ansi);
  return ansi;
}

std::u16string FromLittleEndian(const std::string& bytes) {
  std::u16string units;
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    units.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                          static_cast<unsigned char>(bytes[i + 1]) << 8));
  }
  return units;
}

// One character of UTF-8 at s[*i] (Wine writes none; a hand edit may) as
// UTF-16 units; a byte that starts no UTF-8 character stands for itself.
void AppendRawCharacter(const std::string& s, size_t* i, std::u16string* out) {
  uint32_t cp;
  if (!DecodeUtf8(s, i, &cp)) cp = static_cast<unsigned char>(s[(*i)++]);
  if (cp >= 0x10000) {
    cp -= 0x10000;
    out->push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
    cp = 0xDC00 + (cp & 0x3FF);
  }
  out->push_back(static_cast<char16_t>(cp));
}

// An escaped string from s[*i] up to `end`, which is consumed. False when
// the line ends first.
bool ParseEscaped(const std::string& s, size_t* i, char end, std::u16string* out) {
  out->clear();
  size_t k = *i;
  while (k < s.size() && s[k] != end) {
    if (s[k] != '\\') {
      AppendRawCharacter(s, &k, out);
      continue;
    }
    ++k;
    const char c = k < s.size() ? s[k] : '\0';
    static const char kLetters[] = "abefnrtv";
    static const char kCodes[] = "\a\b\x1b\f\n\r\t\v";
    if (c != '\0' && std::strchr(kLetters, c)) {
      out->push_back(static_cast<char16_t>(kCodes[std::strchr(kLetters, c) - kLetters]));
      ++k;
    } else if (c == 'x') {
      ++k;
      if (k >= s.size() || !IsHex(s[k])) {
        out->push_back(u'x');
        continue;
      }
      unsigned unit = 0;
      for (int n = 0; n < 4 && k < s.size() && IsHex(s[k]); ++n)
        unit = unit * 16 + HexDigit(s[k++]);
      out->push_back(static_cast<char16_t>(unit));
    } else if (c >= '0' && c <= '7') {
      unsigned unit = 0;
      for (int n = 0; n < 3 && k < s.size() && s[k] >= '0' && s[k] <= '7'; ++n) {
        unit = unit * 8 + (s[k++] - '0');
      }
      out->push_back(static_cast<char16_t>(unit));
    } else if (c != '\0') {
      out->push_back(static_cast<char16_t>(c));  // "\\", "\"" and any other
      ++k;
    }
  }
  if (k >= s.size()) return false;
  *i = k + 1;
  return true;
}

// "xx,xx,..." from s[*i], as Wine reads it: pairs of hex digits, each
// optionally followed by a comma.
void ParseHexPairs(const std::string& s, size_t* i, std::string* out) {
  size_t k = *i;
  while (k < s.size() && IsHex(s[k])) {
    int byte = HexDigit(s[k++]);
    if (k < s.size() && IsHex(s[k])) byte = byte * 16 + HexDigit(s[k++]);
    out->push_back(static_cast<char>(byte));
    if (k < s.size() && s[k] == ',') ++k;
  }
  *i = k;
}

// The data after "name"= on line `s`, reading on in `lines` where it
// continues; false for a line Wine rejects.
bool ParseData(LineReader* lines, const std::string& s, size_t i, ReadValue* value) {
  struct Tag {
    const char* text;
    DWORD type;
  };
  static const Tag kStrings[] = {{"\"", REG_SZ},
                                 {"str:\"", REG_SZ},
                                 {"str(2):\"", REG_EXPAND_SZ},
                                 {"str(7):\"", REG_MULTI_SZ}};
  for (const Tag& tag : kStrings) {
    if (s.compare(i, std::strlen(tag.text), tag.text) != 0) continue;
    i += std::strlen(tag.text);
    std::u16string units;
    if (!ParseEscaped(s, &i, '"', &units)) return false;
    units.push_back(u'\0');
    value->type = tag.type;
    value->data = ToAnsi(units);
    return true;
  }
  if (s.compare(i, 6, "dword:") == 0) {
    const unsigned long v = std::strtoul(s.c_str() + i + 6, nullptr, 16);
    value->type = REG_DWORD;
    value->data.assign({static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
                        static_cast<char>(v >> 24)});
    return true;
  }
  if (s.compare(i, 4, "hex:") == 0) {
    value->type = REG_BINARY;
    i += 4;
  } else if (s.compare(i, 4, "hex(") == 0) {
    char* end = nullptr;
    const char* digits = s.c_str() + i + 4;
    value->type = static_cast<DWORD>(std::strtoul(digits, &end, 16));
    if (end == digits || std::strncmp(end, "):", 2) != 0) return false;
    i = static_cast<size_t>(end + 2 - s.c_str());
  } else {
    return false;
  }
  std::string bytes, next;
  for (const std::string* text = &s;;) {
    ParseHexPairs(*text, &i, &bytes);
    while (i < text->size() && IsSpace((*text)[i])) ++i;
    if (i == text->size()) break;
    // A trailing '\' continues the bytes on the next line.
    if ((*text)[i] != '\\' || !lines->Next(&next)) return false;
    text = &next;
    i = 0;
    while (i < text->size() && IsSpace((*text)[i])) ++i;
  }
  // The ANSI functions hand out string types in the code page.
  value->data = IsStringType(value->type) ? ToAnsi(FromLittleEndian(bytes)) : bytes;
  return true;
}

}  // namespace

bool ParseWineRegistryFile(const std::string& bytes, RegistryKeys* keys, const ReadScope& scope) {
  LineReader lines(bytes, 0, scope.progress);
  std::string s;
  if (!lines.Next(&s) || s != kHeader) return false;
  keys->clear();
  // The key values go to: none after a key line Wine cannot read (its
  // values are skipped unread); `skipped` for a key not kept, whose values
  // are read all the same, as they may take lines after theirs.
  ReadKey* current = nullptr;
  ReadKey skipped;
  while (lines.Next(&s)) {
    size_t i = 0;
    while (i < s.size() && IsSpace(s[i])) ++i;
    if (i == s.size()) continue;
    if (s[i] == '[') {
      current = nullptr;
      ++i;
      std::u16string name;
      if (!ParseEscaped(s, &i, ']', &name)) continue;
      const std::string path = ToAnsi(name);
      bool values;
      const std::string* kept = KeptKey(scope, path, &values);
      current = &skipped;
      if (kept) {
        ReadKey* key = FindOrAddKey(keys, *kept);
        if (values) current = key;
      }
      continue;
    }
    if ((s[i] != '@' && s[i] != '"') || !current) continue;
    ReadValue value;
    value.line = lines.Count();
    if (s[i] == '@') {
      ++i;
    } else {
      ++i;
      std::u16string name;
      if (!ParseEscaped(s, &i, '"', &name)) continue;
      value.name = ToAnsi(name);
    }
    while (i < s.size() && IsSpace(s[i])) ++i;
    if (i == s.size() || s[i] != '=') continue;
    ++i;
    while (i < s.size() && IsSpace(s[i])) ++i;
    // Wine makes the value as soon as its name and '=' are read; malformed
    // data then leaves it without data (an earlier value of the name too).
    ReadValue* target = current == &skipped ? &value : FindOrAddValue(current, value.name);
    if (ParseData(&lines, s, i, &value)) {
      if (target != &value) *target = std::move(value);
    } else {
      target->type = REG_NONE;
      target->data.clear();
    }
  }
  return true;
}

bool ParseWineKeyLine(const std::string& line, std::u16string* name) {
  size_t i = 0;
  while (i < line.size() && IsSpace(line[i])) ++i;
  if (i == line.size() || line[i] != '[') return false;
  ++i;
  return ParseEscaped(line, &i, ']', name);
}

}  // namespace linux_program
