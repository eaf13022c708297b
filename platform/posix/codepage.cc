// Conversions between code page 932 (the program's ANSI code page) and the
// encodings the host speaks, through iconv.
#include "codepage.h"

#include <errno.h>
#include <iconv.h>

namespace platform {
namespace internal {
namespace {

bool Convert(const char* to, const char* from, const std::string& in, std::string* out) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  // Room for twice the input plus 16 bytes, e.g. 36 for a 10-byte input; E2BIG doubles it to 72,
  // and the loop resumes where it stopped, because done is counted from the buffer's end and the
  // written bytes stay at the front.
  std::string result(in.size() * 2 + 16, '\0');
  char* src = const_cast<char*>(in.data());
  size_t srcLeft = in.size();
  size_t done = 0;
  bool ok = true;
  for (;;) {
    char* dst = &result[done];
    size_t dstLeft = result.size() - done;
    // A null source flushes any shift state once the input is consumed.
    size_t rc = srcLeft ? iconv(cd, &src, &srcLeft, &dst, &dstLeft)
                        : iconv(cd, nullptr, nullptr, &dst, &dstLeft);
    done = result.size() - dstLeft;
    if (rc != static_cast<size_t>(-1)) {
      if (srcLeft == 0) break;
      continue;
    }
    // Any other error ends the conversion before out is assigned, so the caller's string is left
    // as it was.
    if (errno != E2BIG) {
      ok = false;  // EILSEQ: bad or unmappable input; EINVAL: truncated character
      break;
    }
    result.resize(result.size() * 2);
  }
  // The converter is opened afresh on each call and closed here on every path that opened it, so
  // calls share no state.
  iconv_close(cd);
  if (!ok) return false;
  result.resize(done);
  *out = std::move(result);
  return true;
}

// Code page 932 keeps ASCII as it is, as UTF-8 does: most names and values
// need no converter, and a large registry file is read without one per name.
bool IsAscii(const std::string& s) {
  for (char c : s) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

}  // namespace

bool Cp932ToUtf8(const std::string& in, std::string* out) {
  if (IsAscii(in)) {
    *out = in;
    return true;
  }
  return Convert("UTF-8", "CP932", in, out);
}

bool Utf8ToCp932(const std::string& in, std::string* out) {
  if (IsAscii(in)) {
    *out = in;
    return true;
  }
  return Convert("CP932", "UTF-8", in, out);
}

void AppendUtf8(uint32_t cp, std::string* out) {
  if (cp < 0x80) {
    out->push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

bool Utf8ToCp932OrQuestionMarks(const std::string& in, std::string* out) {
  // The whole text is tried first; only on failure is it redone character by character, so text
  // that converts costs one pass.
  if (Utf8ToCp932(in, out)) return true;
  out->clear();
  for (size_t i = 0; i < in.size();) {
    const size_t start = i;
    uint32_t cp;
    std::string one;
    // A decoded character the code page lacks becomes one '?' however many bytes it had; a byte
    // that does not decode leaves i in place, so it is stepped over alone.
    if (DecodeUtf8(in, &i, &cp) && Utf8ToCp932(in.substr(start, i - start), &one)) {
      *out += one;
    } else {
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
  // The loop condition drops an odd last byte; units are read little-endian, low byte first.
  for (size_t i = 0; i + 1 < in.size(); i += 2) {
    uint32_t cp = unit(i);
    if (cp >= 0xD800 && cp < 0xDC00 && i + 3 < in.size() && unit(i + 2) >= 0xDC00 &&
        unit(i + 2) < 0xE000) {
      // A high surrogate followed by a low one joins into one code point: D83D then DE00 gives
      // 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, and the extra i += 2 skips the low unit.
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
  // Strict conversion first; only text it refuses goes through the converter that replaces, so a
  // result of 0 means the text converted exactly.
  if (Cp932ToUtf8(in, out)) return 0;
  out->clear();
  return Cp932Replacing().Append(in.data(), in.size(), out);
}

Cp932Replacing::Cp932Replacing() : converter_(iconv_open("UTF-8", "CP932")) {}

Cp932Replacing::~Cp932Replacing() {
  if (converter_ != reinterpret_cast<void*>(-1)) iconv_close(static_cast<iconv_t>(converter_));
}

// One converter for the whole text, stepping over each byte it refuses.
size_t Cp932Replacing::Append(const char* in, size_t n, std::string* out) {
  // The leading run of ASCII bytes is copied as is; the converter runs only from the first byte at
  // or above 0x80.
  size_t ascii = 0;
  while (ascii < n && static_cast<unsigned char>(in[ascii]) < 0x80) ++ascii;
  if (out) out->append(in, ascii);
  if (ascii == n) return 0;
  const iconv_t cd = static_cast<iconv_t>(converter_);
  if (converter_ == reinterpret_cast<void*>(-1)) {
    for (size_t i = ascii; i < n && out; ++i) out->append(kReplacement);
    return n - ascii;
  }
  size_t replaced = 0;
  char* src = const_cast<char*>(in + ascii);
  size_t srcLeft = n - ascii;
  char buffer[4096];
  while (srcLeft > 0) {
    char* dst = buffer;
    size_t dstLeft = sizeof buffer;
    // The 4096-byte buffer is emptied into out after every call, so E2BIG just loops for another
    // buffer's worth.
    const size_t rc = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    if (out) out->append(buffer, sizeof buffer - dstLeft);
    // On EILSEQ or EINVAL the refused byte is counted and skipped and the shift state reset;
    // conversion resumes at the next byte, which may itself begin a character.
    if (rc == static_cast<size_t>(-1) && errno != E2BIG) {
      if (out) out->append(kReplacement);
      ++replaced;
      ++src;
      --srcLeft;
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
  }
  return replaced;
}

bool IsCp932Lead(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

bool DecodeUtf8(const std::string& s, size_t* at, uint32_t* cp) {
  const size_t i = *at;
  if (i >= s.size()) return false;
  const unsigned char c = static_cast<unsigned char>(s[i]);
  if (c < 0x80) {
    *cp = c;
    *at = i + 1;
    return true;
  }
  // The lead byte gives the count of continuation bytes: 110xxxxx one, 1110xxxx two, 11110xxx
  // three; anything else, a stray continuation byte included, starts no character.
  const size_t extra = (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : 0;
  if (extra == 0 || i + extra >= s.size()) return false;
  uint32_t value = c & (0x3F >> extra);
  for (size_t k = 1; k <= extra; ++k) {
    const unsigned char next = static_cast<unsigned char>(s[i + k]);
    if ((next & 0xC0) != 0x80) return false;
    value = (value << 6) | (next & 0x3F);
  }
  static const uint32_t kSmallest[] = {0, 0x80, 0x800, 0x10000};
  // Rejects overlong forms, code points past U+10FFFF and surrogates; e.g. C0 80 decodes to 0,
  // below 0x80 for one extra byte, so it fails.
  if (value < kSmallest[extra] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
    return false;
  }
  *cp = value;
  *at = i + extra + 1;
  return true;
}

}  // namespace internal
}  // namespace platform
