// Reading regedit's export format. The text is brought to code page 932
// first; all scanning then steps over double-byte characters whole, since
// their second byte may be '\', '"' or ']'.
#include "registry_file.h"

#include <cstdlib>

#include "internal.h"

namespace platform {
namespace internal {
namespace {

// The only root whose sections are read; MatchPrefix compares without regard to case, so
// "[hkey_current_user\X]" counts too.
constexpr char kRoot[] = "HKEY_CURRENT_USER";

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// A lead byte with no byte after it counts as one character, so no scan steps past the string's
// end.
size_t CharLength(const std::string& s, size_t i) {
  return IsCp932Lead(static_cast<unsigned char>(s[i])) && i + 1 < s.size() ? 2 : 1;
}

// Compares `s` from `at` with `prefix` (case-insensitive, DBCS-aware) and
// gives the length it spans there, or npos when it does not match.
size_t MatchPrefix(const std::string& s, size_t at, const std::string& prefix) {
  // Both strings are stepped a whole character at a time, and a double-byte character meeting a
  // single byte is a mismatch, so a trail byte of '\' never matches a separator; matching "dword:"
  // at `at` gives 6.
  size_t i = at, j = 0;
  while (j < prefix.size()) {
    if (i >= s.size()) return std::string::npos;
    const size_t n = CharLength(prefix, j);
    if (n != CharLength(s, i)) return std::string::npos;
    if (n == 2 ? s.compare(i, 2, prefix, j, 2) != 0 : Lower(s[i]) != Lower(prefix[j])) {
      return std::string::npos;
    }
    i += n;
    j += n;
  }
  return i - at;
}

// Brings the file's bytes (UTF-16 with a byte-order mark, UTF-8, or code
// page 932 already) to code page 932 text in *text; false when they cannot
// be converted.
bool Decode(const std::string& bytes, std::string* text) {
  if (bytes.size() >= 2 && bytes[0] == '\xFF' && bytes[1] == '\xFE') {
    return Utf16LeToCp932(bytes.substr(2), text);
  }
  // After a UTF-8 byte order mark only the remaining bytes are converted; bytes that are neither
  // marked nor valid UTF-8 are kept as they are.
  if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) return Utf8ToCp932(bytes.substr(3), text);
  // Japanese text in code page 932 is almost never valid UTF-8.
  if (IsValidUtf8(bytes)) return Utf8ToCp932(bytes, text);
  *text = bytes;
  return true;
}

void SkipBlanks(const std::string& s, size_t* i) {
  while (*i < s.size() && (s[*i] == ' ' || s[*i] == '\t')) ++*i;
}

// A quoted string starting at s[*i] == '"', with \\ and \" escapes.
bool ParseQuoted(const std::string& s, size_t* i, std::string* out) {
  // On success *i lies just past the closing quote. A backslash before anything but '\' or '"' is
  // kept, so "a\n" yields a, '\', n. Double-byte characters are copied whole, so a trail byte '"'
  // or '\' neither ends nor escapes.
  out->clear();
  for (size_t k = *i + 1; k < s.size();) {
    const size_t n = CharLength(s, k);
    if (n == 2) {
      out->append(s, k, 2);
    } else if (s[k] == '"') {
      *i = k + 1;
      return true;
    } else if (s[k] == '\\' && k + 1 < s.size() && (s[k + 1] == '\\' || s[k + 1] == '"')) {
      out->push_back(s[++k]);
    } else {
      out->push_back(s[k]);
    }
    k += n;
  }
  return false;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "xx,xx,..." possibly continued over following lines with a trailing '\'.
bool ParseHexBytes(const std::vector<std::string>& lines, size_t* line, size_t at,
                   std::string* out) {
  // A trailing '\' (blanks after it allowed) is cut and the next line appended; *line ends on the
  // last line taken, so the caller's loop goes on after it.
  std::string s = lines[*line].substr(at);
  for (;;) {
    size_t end = s.find_last_not_of(" \t");
    if (end == std::string::npos || s[end] != '\\') break;
    if (*line + 1 >= lines.size()) return false;
    s.erase(end);
    s += lines[++*line];
  }
  // Each byte is exactly two hex digits, commas between, blanks allowed; "01, ab," joined with "
  // ff" gives 01 AB FF, a trailing comma is accepted, and empty text gives no bytes.
  out->clear();
  size_t i = 0;
  for (;;) {
    SkipBlanks(s, &i);
    if (i >= s.size()) return true;
    if (i + 1 >= s.size() || HexDigit(s[i]) < 0 || HexDigit(s[i + 1]) < 0) return false;
    out->push_back(static_cast<char>(HexDigit(s[i]) * 16 + HexDigit(s[i + 1])));
    i += 2;
    SkipBlanks(s, &i);
    if (i < s.size() && s[i] != ',') return false;
    ++i;
  }
}

// The value data after '='. False for a malformed line, with `why` saying
// what is wrong. `erase` is set for "name"=- (the value is deleted).
bool ParseData(const std::vector<std::string>& lines, size_t* line, size_t i, int version,
               RegistryValue* value, bool* erase, const char** why) {
  // `why` is set before each kind is tried, so a false return carries the message of the kind that
  // failed.
  const std::string& s = lines[*line];
  *erase = false;
  // Whatever follows the '-' is not checked.
  if (s.compare(i, 1, "-") == 0) {
    *erase = true;
    return true;
  }
  if (s.compare(i, 1, "\"") == 0) {
    *why = "unterminated string";
    if (!ParseQuoted(s, &i, &value->data)) return false;
    value->data.push_back('\0');
    value->type = REG_SZ;
    return true;
  }
  if (MatchPrefix(s, i, "dword:") != std::string::npos) {
    *why = "a dword needs 1 to 8 hexadecimal digits";
    // The digits run from after "dword:" to the last non-blank character, so a blank after the
    // colon fails; "dword:0000001f" gives 31, stored little-endian as 1F 00 00 00.
    const std::string digits = s.substr(i + 6, s.find_last_not_of(" \t") + 1 - (i + 6));
    if (digits.empty() || digits.size() > 8) return false;
    DWORD v = 0;
    for (char c : digits) {
      if (HexDigit(c) < 0) return false;
      v = v * 16 + static_cast<DWORD>(HexDigit(c));
    }
    value->type = REG_DWORD;
    value->data.assign({static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
                        static_cast<char>(v >> 24)});
    return true;
  }
  *why = "malformed hexadecimal bytes";
  if (MatchPrefix(s, i, "hex:") != std::string::npos) {
    value->type = REG_BINARY;
    return ParseHexBytes(lines, line, i + 4, &value->data);
  }
  if (MatchPrefix(s, i, "hex(") != std::string::npos) {
    // The type in parentheses is hexadecimal: hex(7) is REG_MULTI_SZ.
    const size_t close = s.find("):", i + 4);
    // One to eight digits must lie between "hex(" and "):", so "hex():" is refused.
    if (close == std::string::npos || close == i + 4 || close - (i + 4) > 8) return false;
    char* end = nullptr;
    const std::string digits = s.substr(i + 4, close - (i + 4));
    const unsigned long type = std::strtoul(digits.c_str(), &end, 16);
    if (*end != '\0') return false;
    value->type = static_cast<DWORD>(type);
    if (!ParseHexBytes(lines, line, close + 2, &value->data)) return false;
    // Version 5 writes string types as UTF-16LE; the ANSI API reads them in
    // code page 932.
    const bool isString = type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ;
    std::string ansi;
    // Only version 5 is converted; when conversion fails the data stays as the file's UTF-16
    // bytes.
    if (version == 5 && isString && Utf16LeToCp932(value->data, &ansi)) value->data = ansi;
    return true;
  }
  *why = "unknown kind of value data";
  return false;
}

std::string AtLine(size_t line, const char* what) {
  return "line " + std::to_string(line + 1) + ": " + what;
}

// The first value whose name matches without regard to case is replaced or erased; otherwise a new
// value is appended, and erasing an absent value changes nothing.
void SetValue(RegistryKey* key, RegistryValue value, bool erase) {
  for (auto it = key->values.begin(); it != key->values.end(); ++it) {
    if (EqualNoCase(it->name, value.name)) {
      if (erase) {
        key->values.erase(it);
      } else {
        *it = std::move(value);
      }
      return;
    }
  }
  if (!erase) key->values.push_back(std::move(value));
}

// The key named by a section header's contents; false for other roots.
bool SectionPath(const std::string& name, std::string* path) {
  // "HKEY_CURRENT_USER" gives the empty path and "HKEY_CURRENT_USER\Software\X" gives
  // "Software\X"; "HKEY_CURRENT_USERX" and other roots give false.
  const size_t n = MatchPrefix(name, 0, kRoot);
  if (n == std::string::npos) return false;
  if (n == name.size()) {
    path->clear();
    return true;
  }
  if (name[n] != '\\') return false;
  *path = name.substr(n + 1);
  return true;
}

}  // namespace

// At least one line is always returned; text ending in '\n' gives a last empty line.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    start = end + 1;
  }
  return lines;
}

// MatchPrefix must span all of `a`, so "ab" against "a" gives 1 and is refused, and "a" against
// "ab" runs out and gives npos.
bool EqualNoCase(const std::string& a, const std::string& b) {
  return MatchPrefix(a, 0, b) == a.size();
}

// The empty key is the root and holds everything; "Software\Wine" is below "software", while
// "SoftwareX" is not.
bool IsAtOrBelow(const std::string& path, const std::string& key) {
  if (key.empty()) return true;
  const size_t n = MatchPrefix(path, 0, key);
  return n != std::string::npos && (n == path.size() || path[n] == '\\');
}

bool ParseRegistryFile(const std::string& bytes, std::vector<RegistryKey>* keys,
                       std::string* problem) {
  keys->clear();
  std::string ignored;
  if (!problem) problem = &ignored;
  problem->clear();
  std::string text;
  const bool decoded = Decode(bytes, &text);
  // Undecodable bytes are still split so that the header check decides between not an export
  // (empty `problem`) and a conversion failure.
  const std::vector<std::string> lines = SplitLines(decoded ? text : bytes);
  size_t line = 0;
  while (line < lines.size() && lines[line].find_first_not_of(" \t") == std::string::npos) ++line;
  if (line == lines.size()) return false;
  int version;
  if (lines[line] == "REGEDIT4") {
    version = 4;
  } else if (lines[line] == "Windows Registry Editor Version 5.00") {
    version = 5;
  } else {
    return false;
  }
  if (!decoded) {
    *problem = "holds text that code page 932 cannot represent";
    return false;
  }
  // The first malformed line is reported; like regedit, reading goes on.
  auto malformed = [&](const char* what) {
    if (problem->empty()) *problem = AtLine(line, what);
  };
  RegistryKey* current = nullptr;
  bool otherRoot = false;  // values of keys outside HKEY_CURRENT_USER are skipped
  for (++line; line < lines.size(); ++line) {
    const std::string& s = lines[line];
    size_t i = 0;
    SkipBlanks(s, &i);
    if (i == s.size() || s[i] == ';') continue;
    if (s[i] == '[') {
      current = nullptr;
      otherRoot = false;
      size_t close = std::string::npos;
      // The last single-byte ']' closes the name, so "[A]B]" names "A]B"; text after it is
      // ignored.
      for (size_t k = i + 1; k < s.size(); k += CharLength(s, k)) {
        if (s[k] == ']' && CharLength(s, k) == 1) close = k;
      }
      if (close == std::string::npos) {
        malformed("key name without its closing ']'");
        continue;
      }
      // "[-HKEY_CURRENT_USER\X]" removes X and every key below it from what has been read so far;
      // later sections may add them again.
      const bool remove = s[i + 1] == '-';
      const size_t from = i + 1 + (remove ? 1 : 0);
      std::string path;
      if (!SectionPath(s.substr(from, close - from), &path)) {
        otherRoot = true;
        continue;
      }
      if (remove) {
        // Going backwards keeps the indices still to be visited valid across each erase.
        for (size_t k = keys->size(); k-- > 0;) {
          if (IsAtOrBelow((*keys)[k].path, path)) keys->erase(keys->begin() + k);
        }
        otherRoot = true;  // a removal takes no values
        continue;
      }
      // `current` points into `keys`, which only grows or shrinks at section lines, each of which
      // resets it first, so the pointer stays valid while values are added.
      for (RegistryKey& key : *keys) {
        if (EqualNoCase(key.path, path)) current = &key;
      }
      if (!current) {
        keys->push_back(RegistryKey{path, {}});
        current = &keys->back();
      }
      continue;
    }
    if (s[i] != '@' && s[i] != '"') {
      malformed("neither a key, a value nor a comment");
      continue;
    }
    // Values before any section are reported, unless they follow a section that was skipped.
    if (!current) {
      if (!otherRoot) malformed("a value before the first key");
      continue;
    }
    // '@' is the default value, so the name stays empty.
    RegistryValue value{"", REG_NONE, ""};
    if (s[i] == '@') {
      ++i;
    } else if (!ParseQuoted(s, &i, &value.name)) {
      malformed("unterminated string");
      continue;
    }
    SkipBlanks(s, &i);
    if (i == s.size() || s[i] != '=') {
      malformed("'=' expected after the value name");
      continue;
    }
    ++i;
    SkipBlanks(s, &i);
    bool erase;
    const char* why = "";
    // ParseData may move `line` over continuation lines, so an error is reported at the line where
    // the value starts.
    const size_t first = line;
    if (ParseData(lines, &line, i, version, &value, &erase, &why)) {
      SetValue(current, value, erase);
    } else if (problem->empty()) {
      *problem = AtLine(first, why);
    }
  }
  // Malformed lines do not make the result false; `problem` names the first of them.
  return true;
}

}  // namespace internal
}  // namespace platform
