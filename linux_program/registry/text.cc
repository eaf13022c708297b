/*
 * Converts registry text between UTF-16LE, UTF-8 and code page 932. Each conversion first tries
 * the exact platform conversion of the whole string. Only when that fails does it work piece by
 * piece, putting '?' or U+FFFD (kReplacement) where something does not convert.
 */
#include "linux_program/registry/text.h"

namespace linux_program {

bool Utf8ToCp932OrQuestionMarks(const std::string& in, std::string* out) {
  if (Utf8ToCp932(in, out)) return true;
  out->clear();
  for (size_t i = 0; i < in.size();) {
    const size_t start = i;
    uint32_t cp;
    std::string one;
    // Each character is converted on its own, so a character the code page lacks costs one '?'
    // rather than the whole string.
    if (DecodeUtf8(in, &i, &cp) && Utf8ToCp932(in.substr(start, i - start), &one)) {
      *out += one;
    } else {
      // A failed decode may leave i unmoved, so stepping one byte keeps the loop going.
      if (i == start) ++i;
      out->push_back('?');
    }
  }
  return false;
}

size_t Utf16LeToUtf8Replacing(const std::string& in, std::string* out) {
  out->clear();
  size_t replaced = 0;
  const auto unit = [&in](size_t i) -> uint32_t {
    return static_cast<unsigned char>(in[i]) | static_cast<unsigned char>(in[i + 1]) << 8;
  };
  for (size_t i = 0; i + 1 < in.size(); i += 2) {
    uint32_t cp = unit(i);
    // A high surrogate joins a following low one: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
    // 0x1F600.
    if (cp >= 0xD800 && cp < 0xDC00 && i + 3 < in.size() && unit(i + 2) >= 0xDC00 &&
        unit(i + 2) < 0xE000) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (unit(i + 2) - 0xDC00);
      i += 2;
    } else if (cp >= 0xD800 && cp < 0xE000) {
      out->append(kReplacement);
      ++replaced;
      continue;
    }
    AppendUtf8(cp, out);
  }
  return replaced;
}

size_t Utf8Replacing(const std::string& in, std::string* out) {
  if (out) out->clear();
  size_t replaced = 0;
  for (size_t i = 0; i < in.size();) {
    const size_t start = i;
    uint32_t cp;
    if (DecodeUtf8(in, &i, &cp)) {
      if (out) out->append(in, start, i - start);
    } else {
      if (out) out->append(kReplacement);
      ++replaced;
      ++i;
    }
  }
  return replaced;
}

size_t Cp932ToUtf8Replacing(const std::string& in, std::string* out) {
  out->clear();
  if (Cp932ToUtf8(in, out)) return 0;
  // The failed whole-string attempt may have left partial output, so it is cleared before the
  // replacing pass.
  out->clear();
  return Cp932Replacing().Append(in.data(), in.size(), out);
}

size_t Cp932Replacing::Append(const char* in, size_t n, std::string* out) {
  return platform::AppendCp932AsUtf8Replacing(in, n, out);
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace linux_program
