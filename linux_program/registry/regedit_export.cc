// Reading regedit's export format. The text is brought to UTF-8 first, so
// scanning meets no double-byte character whose second byte is '\', '"' or
// ']'; names and data are then put into code page 932 one by one.
#include "linux_program/registry/regedit_export.h"

#include <cstdlib>

#include "linux_program/registry/text.h"

namespace linux_program {
namespace {

constexpr char kRoot[] = "HKEY_CURRENT_USER";

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Whether `s` holds `word` at `at`, in any ASCII letter case.
bool HasWordAt(const std::string& s, size_t at, const std::string& word) {
  if (at > s.size() || s.size() - at < word.size()) return false;
  for (size_t k = 0; k < word.size(); ++k) {
    if (Lower(s[at + k]) != Lower(word[k])) return false;
  }
  return true;
}

// The file's lines as UTF-8 text, one at a time, with what does not decode
// replaced (see text.h): only a value the program reads must be whole.
class DecodedLines {
 public:
  DecodedLines(const std::string& bytes, Progress* progress)
      : encoding_(EncodingOf(bytes)),
        lines_(bytes, StartOf(encoding_), progress, encoding_ == Encoding::Utf16) {}
  bool Next(std::string* line) {
    if (!lines_.Next(&raw_)) return false;
    switch (encoding_) {
      case Encoding::Utf16:
        Utf16LeToUtf8Replacing(raw_, line);
        if (!line->empty() && line->back() == '\r') line->pop_back();
        break;
      case Encoding::Utf8WithMark:
      case Encoding::Utf8:
        Utf8Replacing(raw_, line);
        break;
      case Encoding::Cp932:
        line->clear();
        cp932_.Append(raw_.data(), raw_.size(), line);
        break;
    }
    return true;
  }
  size_t Count() const { return lines_.Count(); }

 private:
  enum class Encoding { Utf16, Utf8WithMark, Utf8, Cp932 };

  static Encoding EncodingOf(const std::string& bytes) {
    if (bytes.compare(0, 2, "\xFF\xFE") == 0) return Encoding::Utf16;
    if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) return Encoding::Utf8WithMark;
    // Japanese text in code page 932 is almost never valid UTF-8, and seldom
    // holds a character UTF-8 would read as several bytes; Japanese text in
    // UTF-8 often reads as code page 932 with nothing replaced. So UTF-8 it
    // is when its characters of several bytes outnumber the bytes it cannot
    // read; else, of two broken readings, the one with fewer bytes replaced.
    const Utf8Count utf8 = CountUtf8(bytes);
    if (utf8.stray == 0 || utf8.multiByte > utf8.stray) return Encoding::Utf8;
    return Cp932Replacing().Append(bytes.data(), bytes.size(), nullptr) <= utf8.stray
               ? Encoding::Cp932
               : Encoding::Utf8;
  }
  struct Utf8Count {
    size_t stray = 0;      // bytes that start no character
    size_t multiByte = 0;  // characters of two bytes or more
  };
  static Utf8Count CountUtf8(const std::string& bytes) {
    Utf8Count count;
    for (size_t i = 0; i < bytes.size();) {
      const size_t start = i;
      uint32_t cp;
      if (!DecodeUtf8(bytes, &i, &cp)) {
        ++count.stray;
        i = start + 1;
      } else if (i - start > 1) {
        ++count.multiByte;
      }
    }
    return count;
  }
  static size_t StartOf(Encoding encoding) {
    return encoding == Encoding::Utf16 ? 2 : encoding == Encoding::Utf8WithMark ? 3 : 0;
  }

  const Encoding encoding_;
  LineReader lines_;
  std::string raw_;
  Cp932Replacing cp932_;
};

void SkipBlanks(const std::string& s, size_t* i) {
  while (*i < s.size() && (s[*i] == ' ' || s[*i] == '\t')) ++*i;
}

// A quoted string starting at s[*i] == '"', with \\ and \" escapes.
bool ParseQuoted(const std::string& s, size_t* i, std::string* out) {
  out->clear();
  for (size_t k = *i + 1; k < s.size(); ++k) {
    if (s[k] == '"') {
      *i = k + 1;
      return true;
    }
    if (s[k] == '\\' && k + 1 < s.size() && (s[k + 1] == '\\' || s[k + 1] == '"')) ++k;
    out->push_back(s[k]);
  }
  return false;
}

// "xx,xx,..." from `first`'s byte `at` on, possibly continued over the
// lines that follow in `lines` with a trailing '\'.
bool ParseHexBytes(DecodedLines* lines, const std::string& first, size_t at, std::string* out) {
  std::string s = first.substr(at), next;
  for (;;) {
    size_t end = s.find_last_not_of(" \t");
    if (end == std::string::npos || s[end] != '\\') break;
    if (!lines->Next(&next)) return false;
    s.erase(end);
    s += next;
  }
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

// Text for the ANSI functions; marks the value when the code page lacks a
// character of it, or when some of its bytes did not decode.
std::string ToAnsi(const std::string& utf8, ReadValue* value) {
  std::string ansi;
  if (!Utf8ToCp932OrQuestionMarks(utf8, &ansi)) value->representable = false;
  if (utf8.find(kReplacement) != std::string::npos) value->undecodable = true;
  return ansi;
}

// The value data after '='. False for a malformed line, with `why` saying
// what is wrong. `erase` is set for "name"=- (the value is deleted).
bool ParseData(DecodedLines* lines, const std::string& s, size_t i, int version,
               ReadValue* value, bool* erase, const char** why) {
  *erase = false;
  if (s.compare(i, 1, "-") == 0) {
    *erase = true;
    return true;
  }
  if (s.compare(i, 1, "\"") == 0) {
    *why = "unterminated string";
    std::string text;
    if (!ParseQuoted(s, &i, &text)) return false;
    value->data = ToAnsi(text, value);
    value->data.push_back('\0');
    value->type = REG_SZ;
    return true;
  }
  if (HasWordAt(s, i, "dword:")) {
    *why = "a dword needs 1 to 8 hexadecimal digits";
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
  if (HasWordAt(s, i, "hex:")) {
    value->type = REG_BINARY;
    return ParseHexBytes(lines, s, i + 4, &value->data);
  }
  if (HasWordAt(s, i, "hex(")) {
    // The type in parentheses is hexadecimal: hex(7) is REG_MULTI_SZ.
    const size_t close = s.find("):", i + 4);
    if (close == std::string::npos || close == i + 4 || close - (i + 4) > 8) return false;
    char* end = nullptr;
    const std::string digits = s.substr(i + 4, close - (i + 4));
    const unsigned long type = std::strtoul(digits.c_str(), &end, 16);
    if (*end != '\0') return false;
    value->type = static_cast<DWORD>(type);
    if (!ParseHexBytes(lines, s, close + 2, &value->data)) return false;
    // Version 5 writes string types as UTF-16LE; the ANSI API reads them in
    // code page 932.
    if (version == 5 && IsStringType(value->type)) {
      std::string utf8;
      Utf16LeToUtf8Replacing(value->data, &utf8);
      value->data = ToAnsi(utf8, value);
    }
    return true;
  }
  *why = "unknown kind of value data";
  return false;
}

std::string AtLine(size_t line, const char* what) {
  return "line " + std::to_string(line) + ": " + what;
}

// The key named by a section header's contents; false for other roots.
bool SectionPath(const std::string& name, std::string* path) {
  if (!HasWordAt(name, 0, kRoot)) return false;
  const size_t n = sizeof kRoot - 1;
  if (n == name.size()) {
    path->clear();
    return true;
  }
  if (name[n] != '\\') return false;
  // A key's name has no form in code page 932 but with '?': the ANSI
  // functions show it so, and it is never the program's key.
  Utf8ToCp932OrQuestionMarks(name.substr(n + 1), path);
  return true;
}

}  // namespace

bool ParseRegeditExport(const std::string& bytes, RegistryKeys* keys, std::string* problem,
                        const ReadScope& scope) {
  keys->clear();
  problem->clear();
  DecodedLines lines(bytes, scope.progress);
  std::string s;
  bool any;
  while ((any = lines.Next(&s)) && s.find_first_not_of(" \t") == std::string::npos) {
  }
  if (!any) return false;
  int version;
  if (s == "REGEDIT4") {
    version = 4;
  } else if (s == "Windows Registry Editor Version 5.00") {
    version = 5;
  } else {
    return false;
  }
  // The first malformed line is reported; like regedit, reading goes on.
  auto malformed = [&](const char* what) {
    if (problem->empty()) *problem = AtLine(lines.Count(), what);
  };
  ReadKey* current = nullptr;  // the key values go to; null: read, not kept
  bool inKey = false;              // a key of HKEY_CURRENT_USER takes values
  bool otherRoot = false;          // values of keys outside it are skipped
  while (lines.Next(&s)) {
    size_t i = 0;
    SkipBlanks(s, &i);
    if (i == s.size() || s[i] == ';') continue;
    if (s[i] == '[') {
      inKey = false;
      otherRoot = false;
      const size_t close = s.rfind(']');
      if (close == std::string::npos || close <= i) {
        malformed("key name without its closing ']'");
        continue;
      }
      const bool remove = i + 1 < s.size() && s[i + 1] == '-';
      const size_t from = i + 1 + (remove ? 1 : 0);
      std::string path;
      if (!SectionPath(s.substr(from, close - from), &path)) {
        otherRoot = true;
        continue;
      }
      if (remove) {
        RemoveKeyTree(keys, path);
        otherRoot = true;  // a removal takes no values
        continue;
      }
      bool values;
      const std::string* kept = KeptKey(scope, path, &values);
      current = nullptr;
      if (kept) {
        ReadKey* key = FindOrAddKey(keys, *kept);
        if (values) current = key;
      }
      inKey = true;
      continue;
    }
    if (s[i] != '@' && s[i] != '"') {
      malformed("neither a key, a value nor a comment");
      continue;
    }
    if (!inKey) {
      if (!otherRoot) malformed("a value before the first key");
      continue;
    }
    ReadValue value;
    value.line = lines.Count();
    std::string name;
    if (s[i] == '@') {
      ++i;
    } else if (!ParseQuoted(s, &i, &name)) {
      malformed("unterminated string");
      continue;
    }
    Utf8ToCp932OrQuestionMarks(name, &value.name);
    SkipBlanks(s, &i);
    if (i == s.size() || s[i] != '=') {
      malformed("'=' expected after the value name");
      continue;
    }
    ++i;
    SkipBlanks(s, &i);
    bool erase;
    const char* why = "";
    const size_t first = lines.Count();
    if (!ParseData(&lines, s, i, version, &value, &erase, &why)) {
      if (problem->empty()) *problem = AtLine(first, why);
      continue;
    }
    if (!current) continue;
    if (erase) {
      RemoveValue(current, value.name);
    } else {
      *FindOrAddValue(current, value.name) = std::move(value);
    }
  }
  return true;
}

}  // namespace linux_program
