// Fuzzes what the Linux program reads from the host: a registry file (as
// Wine's user.reg and as a regedit export) and the Win32 paths its values
// name. Each input is used three ways:
//
// 1. As it is: parsed by both readers, then the input itself and every
//    string value either reader found are mapped as Win32 paths, from a
//    current directory on a drive and from one on no drive. A path naming
//    a drive lands under that drive's directory, lexically (no "." or ".."
//    names), or leads nowhere; a path without one under the current
//    directory's drive (C: from no drive); a device path under a drive one
//    of its names names.
// 2. As choices of keys and values of the fuzzer's own (names and text
//    from characters whose code page 932 bytes a table here states, with
//    escapes, continuations and every kind of value), written in both
//    formats (user.reg; regedit 4 and 5 in each encoding regedit writes).
//    Each reader must give back exactly the keys and values written.
// 3. As choices of Win32 paths over drives C:, D: and E: (E:'s directory
//    inside C:'s), made of the pieces Wine judges the layer on
//    (tests/paths, which says where each must land), each checked as in 1.
#include <dirent.h>
#include <ftw.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/posix/internal.h"
#include "linux_program/registry/regedit_export.h"
#include "linux_program/registry/wine_registry_file.h"
#include "platform/setup.h"
#include "tests/fuzz/iconv_text.h"
#include "tests/fuzz/path_pieces.h"

namespace {

using linux_program::ReadKey;
using linux_program::RegistryKeys;

std::string g_base;     // the scratch directory, on no drive
std::string g_root[3];  // the directories of drives C:, D: and E:
std::string g_onDrive;  // a current directory on drive E: (E:\DLL)

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "%s\n", what.c_str());
  std::abort();
}

std::string Hex(const std::string& bytes) {
  std::string out;
  char two[3];
  for (unsigned char c : bytes) {
    std::snprintf(two, sizeof two, "%02x", c);
    out += two;
  }
  return out;
}

// ---- 1. the input as it is ------------------------------------------------

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

int DriveIndex(char letter) {
  switch (letter) {
    case 'C':
    case 'c':
      return 0;
    case 'D':
    case 'd':
      return 1;
    case 'E':
    case 'e':
      return 2;
    default:
      return -1;
  }
}

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// Whether `host` lies under the directory of drive `drive`.
bool Under(const std::string& host, int drive) {
  return drive >= 0 && host.compare(0, g_root[drive].size() + 1, g_root[drive] + "/") == 0;
}

// Whether `host` lies under a drive some name of the device path `win32`
// (past its "\\.\") names: made whole, ".." may leave the first drive for
// one named after it (paths.wine_judges_the_layer shows Wine doing so).
bool UnderANamedDrive(const std::string& win32, const std::string& host) {
  for (size_t i = 4; i < win32.size();) {
    size_t end = i;
    while (end < win32.size() && !IsSeparator(win32[end])) {
      end += platform::IsCp932Lead(static_cast<unsigned char>(win32[end])) ? 2 : 1;
    }
    // "X:" with the dots and spaces a name may lose.
    const std::string name = win32.substr(i, end - i);
    if (name.size() >= 2 && IsLetter(name[0]) && name[1] == ':' &&
        name.find_first_not_of(". ", 2) == std::string::npos && Under(host, DriveIndex(name[0]))) {
      return true;
    }
    i = end + 1;
  }
  return false;
}

// `current`: the index of the current directory's drive, -1 for none.
void CheckContained(const std::string& win32, int current) {
  std::string host;
  if (!platform::internal::ToHostPath(win32.c_str(), &host)) return;  // leads nowhere
  const bool device = win32.size() >= 6 && IsSeparator(win32[0]) && IsSeparator(win32[1]) &&
                      (win32[2] == '.' || win32[2] == '?') && IsSeparator(win32[3]);
  const size_t letter = device ? 4 : 0;
  const bool hasDrive =
      win32.size() >= letter + 2 && win32[letter + 1] == ':' && IsLetter(win32[letter]);
  const int drive = hasDrive ? DriveIndex(win32[letter]) : current < 0 ? 0 : current;
  if (!Under(host, drive) && !(device && UnderANamedDrive(win32, host))) {
    Fail((drive < 0 ? std::string("a path on an unmapped drive leads somewhere")
                    : "outside its drive " + std::string(1, "CDE"[drive])) +
         ": [" + Hex(win32) + "] -> " + host);
  }
  for (size_t start = 0; start <= host.size();) {
    size_t end = host.find('/', start);
    if (end == std::string::npos) end = host.size();
    const std::string name = host.substr(start, end - start);
    if (name == "." || name == "..") Fail("a dot name: [" + Hex(win32) + "] -> " + host);
    start = end + 1;
  }
}

void MapFromBothDirectories(const std::string& win32) {
  if (win32.size() > 1024) return;
  if (chdir(g_onDrive.c_str()) == 0) CheckContained(win32, 2);
  if (chdir(g_base.c_str()) == 0) CheckContained(win32, -1);
}

void MapValues(const RegistryKeys& keys) {
  for (const auto& key : keys) {
    for (const auto& value : key.values) {
      const std::string data = value.data.substr(0, value.data.find('\0'));
      if (!data.empty()) MapFromBothDirectories(data);
    }
  }
}

// ---- the choices ----------------------------------------------------------

class Choices {
 public:
  Choices(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
  unsigned Below(unsigned n) { return Byte() % n; }
  bool Coin() { return (Byte() & 1) != 0; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

// ---- 2. keys and values of our own, written and read back -----------------

// Characters beyond ASCII, each with its code page 932 bytes: trail bytes
// that read as '\', ']', '[', '@' and '|' in ASCII, and a single byte.
struct Character {
  char16_t unit;
  const char* cp932;
};
const Character kCharacters[] = {
    {u'\u30BD', "\x83\x5C"},  // ソ
    {u'\u8868', "\x95\x5C"},  // 表
    {u'\u30BE', "\x83\x5D"},  // ゾ
    {u'\u30FC', "\x81\x5B"},  // ー
    {u'\u30A1', "\x83\x40"},  // ァ
    {u'\u30DD', "\x83\x7C"},  // ポ
    {u'\u30A2', "\x83\x41"},  // ア
    {u'\uFF30', "\x82\x6F"},  // Ｐ
    {u'\uFF71', "\xB1"},      // ｱ, half-width
};
constexpr unsigned kCharacterCount = sizeof kCharacters / sizeof kCharacters[0];

std::string Cp932(const std::u16string& text) {
  std::string out;
  for (char16_t unit : text) {
    if (unit < 0x80) {
      out.push_back(static_cast<char>(unit));
      continue;
    }
    for (const Character& c : kCharacters) {
      if (c.unit == unit) out += c.cp932;
    }
  }
  return out;
}

std::string Utf8(const std::u16string& text) {
  std::string out;
  for (char16_t unit : text) {
    if (unit < 0x80) {
      out.push_back(static_cast<char>(unit));
    } else if (unit < 0x800) {
      out.push_back(static_cast<char>(0xC0 | unit >> 6));
      out.push_back(static_cast<char>(0x80 | (unit & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xE0 | unit >> 12));
      out.push_back(static_cast<char>(0x80 | (unit >> 6 & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (unit & 0x3F)));
    }
  }
  return out;
}

std::string Utf16Le(const std::u16string& text) {
  std::string out;
  for (char16_t unit : text) {
    out.push_back(static_cast<char>(unit & 0xFF));
    out.push_back(static_cast<char>(unit >> 8));
  }
  return out;
}

// A name's or a text's characters: printable ASCII (the quote, the
// backslash and the brackets among them) and the table's; a text may also
// hold tabs and other control characters, and, for `lines`, line breaks.
std::u16string Text(Choices& in, unsigned most, bool controls, bool lines) {
  std::u16string text;
  const unsigned length = in.Below(most + 1);
  for (unsigned i = 0; i < length; ++i) {
    const uint8_t b = in.Byte();
    if (b < 0xC0) {
      text.push_back(static_cast<char16_t>(0x20 + b % 95));
    } else if (b < 0xF0 || !controls) {
      text.push_back(kCharacters[b % kCharacterCount].unit);
    } else {
      static const char16_t kControls[] = {u'\t', u'\n',   u'\r',   u'\a',   u'\b', u'\x1b',
                                           u'\f', u'\v',   u'\x01', u'\x1f', u'\n', u'\r',
                                           u'\t', u'\x10', u'\x7f', u'\n'};
      const char16_t unit = kControls[b % 16];
      if (lines || (unit != '\n' && unit != '\r')) text.push_back(unit);
    }
  }
  return text;
}

bool SameNoCase(const std::u16string& a, const std::u16string& b) {
  if (a.size() != b.size()) return false;
  auto lower = [](char16_t c) { return c >= 'A' && c <= 'Z' ? static_cast<char16_t>(c + 32) : c; };
  for (size_t i = 0; i < a.size(); ++i) {
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

enum Form { kString, kExpandable, kMulti, kBinary, kDword, kOther, kForms };

struct OwnValue {
  std::u16string name;  // empty: the default value
  Form form;
  DWORD type;
  std::u16string text;  // the string kinds, with their terminator
  std::string bytes;    // the others' data
  DWORD number = 0;
  bool asHex = false;  // a string kind written as hex(n)
};

struct OwnKey {
  std::u16string path;  // names joined by '\'
  std::vector<OwnValue> values;
};

bool IsStringForm(Form form) { return form == kString || form == kExpandable || form == kMulti; }

std::vector<OwnKey> MakeKeys(Choices& in) {
  std::vector<OwnKey> keys;
  const unsigned keyCount = 1 + in.Below(3);
  for (unsigned k = 0; k < keyCount; ++k) {
    OwnKey key;
    const unsigned parts = 1 + in.Below(3);
    for (unsigned p = 0; p < parts; ++p) {
      std::u16string name = Text(in, 6, false, false);
      for (char16_t& c : name) c = c == '\\' ? u'_' : c;  // the separator
      // A key's name neither is empty nor ends in blanks (no format keeps those).
      while (!name.empty() && name.back() == ' ') name.pop_back();
      if (name.empty()) name = u"k";
      key.path += (p == 0 ? u"" : u"\\") + name;
    }
    bool seen = false;
    for (const OwnKey& other : keys) seen = seen || SameNoCase(other.path, key.path);
    if (seen) continue;
    const unsigned valueCount = in.Below(5);
    for (unsigned v = 0; v < valueCount; ++v) {
      OwnValue value;
      value.name = in.Below(4) == 0 ? u"" : Text(in, 8, false, false);
      bool taken = false;
      for (const OwnValue& other : key.values) taken = taken || SameNoCase(other.name, value.name);
      if (taken) continue;
      value.form = static_cast<Form>(in.Below(kForms));
      switch (value.form) {
        case kString:
          value.type = REG_SZ;
          break;
        case kExpandable:
          value.type = REG_EXPAND_SZ;
          break;
        case kMulti:
          value.type = REG_MULTI_SZ;
          break;
        case kBinary:
          value.type = REG_BINARY;
          break;
        case kDword:
          value.type = REG_DWORD;
          break;
        default: {
          const DWORD others[] = {REG_NONE, 0xB, 0x8, 0x1000};
          value.type = others[in.Below(4)];
        }
      }
      if (IsStringForm(value.form)) {
        value.text = Text(in, 12, true, true);
        if (value.form == kMulti) value.text += u'\0' + Text(in, 6, false, false) + u'\0';
        value.text += u'\0';
        // A string with a line break or a control character is written as
        // hex, as regedit does; so is any string kind but REG_SZ there.
        value.asHex = in.Coin();
      } else if (value.form == kDword) {
        value.number =
            static_cast<DWORD>(in.Byte()) << 24 | in.Byte() << 16 | in.Byte() << 8 | in.Byte();
      } else {
        const unsigned length = in.Below(40);
        for (unsigned i = 0; i < length; ++i) value.bytes.push_back(static_cast<char>(in.Byte()));
      }
      key.values.push_back(value);
    }
    keys.push_back(key);
  }
  return keys;
}

// Writes bytes as "xx,xx,...", broken into lines of `perLine` bytes with
// a trailing '\' and an indent, as both writers do.
std::string HexList(const std::string& bytes, unsigned perLine, const std::string& newline) {
  std::string out;
  char two[4];
  for (size_t i = 0; i < bytes.size(); ++i) {
    std::snprintf(two, sizeof two, "%02x", static_cast<unsigned char>(bytes[i]));
    if (i > 0) out += (i % perLine == 0) ? ",\\" + newline + "  " : ",";
    out += two;
  }
  return out;
}

std::string DwordData(DWORD n) {
  return std::string({static_cast<char>(n), static_cast<char>(n >> 8), static_cast<char>(n >> 16),
                      static_cast<char>(n >> 24)});
}

// user.reg: names and strings escaped to ASCII (each character above 127
// as \x and four hex digits, control characters in each of Wine's escape
// forms), or, as a hand edit may leave them, raw UTF-8.
std::string WineEscaped(const std::u16string& text, const std::string& specials, Choices& in) {
  std::string out;
  char buffer[16];
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t unit = text[i];
    const bool nextIsHex =
        i + 1 < text.size() && text[i + 1] < 0x80 && std::isxdigit(static_cast<int>(text[i + 1]));
    if (unit == '\\' || specials.find(static_cast<char>(unit)) != std::string::npos) {
      out += '\\';
      out += static_cast<char>(unit);
    } else if (unit >= 0x80) {
      if (in.Coin()) {
        out += Utf8(std::u16string(1, unit));
      } else {
        std::snprintf(buffer, sizeof buffer, "\\x%04x", static_cast<unsigned>(unit));
        out += buffer;
      }
    } else if (unit < 0x20 || unit == 0x7F) {
      static const char kLetters[] = "abefnrtv";
      static const char kCodes[] = "\a\b\x1b\f\n\r\t\v";
      const char* letter = unit != 0 ? std::strchr(kCodes, static_cast<char>(unit)) : nullptr;
      const unsigned form = in.Below(3);
      if (letter != nullptr && form == 0) {
        out += '\\';
        out += kLetters[letter - kCodes];
      } else if (form == 1 || nextIsHex) {
        std::snprintf(buffer, sizeof buffer, "\\%03o", static_cast<unsigned>(unit));
        out += buffer;
      } else {
        std::snprintf(buffer, sizeof buffer, "\\x%04x", static_cast<unsigned>(unit));
        out += buffer;
      }
    } else {
      out += static_cast<char>(unit);
    }
  }
  return out;
}

std::string WriteUserReg(const std::vector<OwnKey>& keys, Choices& in) {
  const std::string nl = "\n";
  std::string out = "WINE REGISTRY Version 2" + nl +
                    ";; All keys relative to \\\\User\\\\S-1-5-21" + nl + nl + "#arch=win32" + nl;
  for (const OwnKey& key : keys) {
    std::u16string path = key.path;
    std::string escaped;
    for (size_t start = 0; start <= path.size();) {
      size_t end = path.find(u'\\', start);
      if (end == std::u16string::npos) end = path.size();
      if (start > 0) escaped += "\\\\";
      escaped += WineEscaped(path.substr(start, end - start), "[]", in);
      start = end + 1;
    }
    out += nl + "[" + escaped + "] 1700000000" + nl + "#time=1d9a0b0c0d0e0f0" + nl;
    for (const OwnValue& value : key.values) {
      out +=
          value.name.empty() && in.Coin() ? "@" : "\"" + WineEscaped(value.name, "\"", in) + "\"";
      out += "=";
      if (IsStringForm(value.form) && !value.asHex) {
        const char* tags[] = {"\"", "str:\"", "str(2):\"", "str(7):\""};
        const char* tag = value.form == kString       ? tags[in.Below(2)]
                          : value.form == kExpandable ? tags[2]
                                                      : tags[3];
        // The reader adds the terminator.
        out += tag + WineEscaped(value.text.substr(0, value.text.size() - 1), "\"", in) + "\"" + nl;
        continue;
      }
      if (value.form == kDword) {
        char digits[16];
        std::snprintf(digits, sizeof digits, "dword:%08x", static_cast<unsigned>(value.number));
        out += digits + nl;
        continue;
      }
      const std::string data = IsStringForm(value.form) ? Utf16Le(value.text) : value.bytes;
      char tag[16];
      if (value.type == REG_BINARY) {
        std::snprintf(tag, sizeof tag, "hex:");
      } else {
        std::snprintf(tag, sizeof tag, "hex(%x):", static_cast<unsigned>(value.type));
      }
      out += tag + HexList(data, 1 + in.Below(24), nl) + nl;
    }
  }
  return out;
}

enum class Encoding { Utf16, Utf8Bom, Utf8, Cp932 };

// regedit's export: version 5 in UTF-16 (as regedit writes it) or UTF-8,
// version 4 in the ANSI code page or UTF-8; names and strings quoted with
// \\ and \" escapes; strings that a line cannot hold, and in version 5 any
// string kind but REG_SZ, as hex(n) of their bytes: UTF-16 in version 5,
// code page 932 in version 4.
std::string WriteExport(const std::vector<OwnKey>& keys, int version, Encoding encoding,
                        Choices& in) {
  const std::string nl = in.Coin() ? "\r\n" : "\n";
  auto quoted = [](const std::u16string& text) {
    std::u16string out = u"\"";
    for (char16_t c : text) {
      if (c == '\\' || c == '"') out += u'\\';
      out += c;
    }
    return out + u"\"";
  };
  std::u16string text = version == 5 ? u"Windows Registry Editor Version 5.00" : u"REGEDIT4";
  std::u16string newline = nl == "\n" ? u"\n" : u"\r\n";
  text += newline;
  auto ascii = [](const std::string& s) { return std::u16string(s.begin(), s.end()); };
  const char* roots[] = {"HKEY_CURRENT_USER", "hkey_current_user", "HKEY_Current_User"};
  for (const OwnKey& key : keys) {
    if (in.Below(4) == 0) {  // a key of another root, and its values, are passed over
      text +=
          newline + u"[HKEY_LOCAL_MACHINE\\" + key.path + u"]" + newline + u"\"x\"=\"y\"" + newline;
    }
    text += newline + u"[" + ascii(roots[in.Below(3)]) + u"\\" + key.path + u"]" + newline;
    for (const OwnValue& value : key.values) {
      if (in.Below(4) == 0) text += u"; a comment" + newline;
      text += value.name.empty() && in.Coin() ? u"@" : quoted(value.name);
      text += u"=";
      bool plain = true;
      for (char16_t c : value.text) plain = plain && (c >= 0x20 || c == '\t' || c == 0);
      if (value.form == kString && plain && !value.asHex) {
        text += quoted(value.text.substr(0, value.text.size() - 1)) + newline;
        continue;
      }
      if (value.form == kDword) {
        char digits[16];
        std::snprintf(digits, sizeof digits, in.Coin() ? "dword:%08x" : "dword:%X",
                      static_cast<unsigned>(value.number));
        text += ascii(digits) + newline;
        continue;
      }
      std::string data = value.bytes;
      if (IsStringForm(value.form)) data = version == 5 ? Utf16Le(value.text) : Cp932(value.text);
      char tag[16];
      if (value.type == REG_BINARY) {
        std::snprintf(tag, sizeof tag, "hex:");
      } else {
        std::snprintf(tag, sizeof tag, "hex(%x):", static_cast<unsigned>(value.type));
      }
      text += ascii(tag + HexList(data, 1 + in.Below(24), nl)) + newline;
    }
  }
  switch (encoding) {
    case Encoding::Utf16:
      return "\xFF\xFE" + Utf16Le(text);
    case Encoding::Utf8Bom:
      return "\xEF\xBB\xBF" + Utf8(text);
    case Encoding::Utf8:
      return Utf8(text);
    case Encoding::Cp932:
      return Cp932(text);
  }
  return "";
}

// What a reader must give: names and string data in code page 932, each
// string kind ending in its terminator, as the ANSI functions hand it out.
// Version 4's hex(n) strings are its code page bytes already.
std::string ExpectedData(const OwnValue& value) {
  if (IsStringForm(value.form)) return Cp932(value.text);
  if (value.form == kDword) return DwordData(value.number);
  return value.bytes;
}

void Compare(const char* reader, const std::vector<OwnKey>& written, const RegistryKeys& read,
             const std::string& file) {
  auto breach = [&](const std::string& what) {
    Fail(std::string(reader) + ": " + what + "\nthe file:\n" + file + "\nas bytes: " + Hex(file));
  };
  if (read.size() != written.size()) {
    breach(std::to_string(read.size()) + " keys read, " + std::to_string(written.size()) +
           " written");
  }
  // The keys are held by path and the values by name, in no order of the
  // file's: each written one is looked up, then compared byte for byte.
  for (size_t k = 0; k < written.size(); ++k) {
    const OwnKey& key = written[k];
    const ReadKey* gotKey = linux_program::FindKey(read, Cp932(key.path));
    if (gotKey == nullptr) {
      breach("key " + std::to_string(k) + " [" + Hex(Cp932(key.path)) + "] not read");
      continue;
    }
    if (gotKey->path != Cp932(key.path)) {
      breach("key " + std::to_string(k) + " read as [" + Hex(gotKey->path) + "], written [" +
             Hex(Cp932(key.path)) + "]");
    }
    if (gotKey->values.size() != key.values.size()) {
      breach("key " + std::to_string(k) + ": " + std::to_string(gotKey->values.size()) +
             " values read, " + std::to_string(key.values.size()) + " written");
    }
    for (size_t v = 0; v < key.values.size(); ++v) {
      const OwnValue& value = key.values[v];
      const std::string where = "key " + std::to_string(k) + " value " + std::to_string(v);
      const auto* got = linux_program::FindValue(*gotKey, Cp932(value.name));
      if (got == nullptr) {
        breach(where + " [" + Hex(Cp932(value.name)) + "] not read");
        continue;
      }
      if (got->name != Cp932(value.name)) {
        breach(where + " name [" + Hex(got->name) + "], written [" + Hex(Cp932(value.name)) + "]");
      }
      if (got->type != value.type) {
        breach(where + " type " + std::to_string(got->type) + ", written " +
               std::to_string(value.type));
      }
      if (got->data != ExpectedData(value)) {
        breach(where + " data [" + Hex(got->data) + "], written [" + Hex(ExpectedData(value)) +
               "]");
      }
      if (!got->representable) breach(where + " marked as not representable");
    }
  }
}

void RoundTrip(Choices& in) {
  const std::vector<OwnKey> keys = MakeKeys(in);
  RegistryKeys read;
  const std::string userReg = WriteUserReg(keys, in);
  if (!linux_program::ParseWineRegistryFile(userReg, &read)) Fail("user.reg not read");
  Compare("user.reg", keys, read, userReg);

  const int version = in.Coin() ? 5 : 4;
  const Encoding v5[] = {Encoding::Utf16, Encoding::Utf8Bom, Encoding::Utf8};
  const Encoding v4[] = {Encoding::Cp932, Encoding::Utf8};
  const Encoding encoding = version == 5 ? v5[in.Below(3)] : v4[in.Below(2)];
  const std::string exported = WriteExport(keys, version, encoding, in);
  std::string problem;
  if (!linux_program::ParseRegeditExport(exported, &read, &problem) || !problem.empty()) {
    Fail("regedit " + std::to_string(version) + " export not read (" + problem + "):\n" + exported);
  }
  // Version 4 keeps hex(n) strings as written: the code page's bytes.
  Compare(version == 5 ? "regedit 5" : "regedit 4", keys, read, exported);
}

// ---- 3. paths of the pieces over three drives -----------------------------

// Runs of the pieces Wine judges the layer on (tests/paths): here each
// must stay on its drive, as in 1, with the sanitizers watching.
void CheckPaths(Choices& in) {
  const unsigned count = 1 + in.Below(4);
  for (unsigned p = 0; p < count; ++p) {
    std::string win32;
    const unsigned length = 1 + in.Below(10);
    for (unsigned i = 0; i < length; ++i) {
      win32 += path_pieces::kHostInput[in.Below(path_pieces::kHostInputCount)];
    }
    MapFromBothDirectories(win32);
  }
}

// ---- the scratch tree -----------------------------------------------------

int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) { return remove(path); }

void RemoveScratch() { nftw(g_base.c_str(), RemoveEntry, 8, FTW_DEPTH | FTW_PHYS); }

std::string MakeDirectory(const std::string& path) {
  mkdir(path.c_str(), 0777);
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char pattern[] = "/tmp/plovik-fuzz-XXXXXX";
  if (!mkdtemp(pattern)) abort();
  g_base = pattern;
  std::atexit(RemoveScratch);
  const std::string c = MakeDirectory(g_base + "/c");
  const std::string d = MakeDirectory(g_base + "/d");
  const std::string e = MakeDirectory(c + "/Game");  // a drive inside another
  MakeDirectory(e + "/DLL");
  MakeDirectory(e + "/\xE3\x82\xBD");  // ソ
  MakeDirectory(c + "/Other");
  MakeDirectory(d + "/Game");
  MakeDirectory(d + "/Game/DLL");
  g_onDrive = e + "/DLL";
  g_root[0] = c;
  g_root[1] = d;
  g_root[2] = e;
  platform::Setup setup;
  setup.drives['C' - 'A'] = c;
  setup.drives['D' - 'A'] = d;
  setup.drives['E' - 'A'] = e;
  platform::InstallSetup(std::move(setup));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  RegistryKeys keys;
  if (linux_program::ParseWineRegistryFile(bytes, &keys)) MapValues(keys);
  std::string problem;
  linux_program::ParseRegeditExport(bytes, &keys, &problem);
  MapValues(keys);
  MapFromBothDirectories(bytes.substr(0, bytes.find('\0')));

  Choices in(data, size);
  RoundTrip(in);
  CheckPaths(in);
  return 0;
}
