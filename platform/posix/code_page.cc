// Conversions between code page 932 (the layer's ANSI code page) and UTF-8,
// through iconv.
#include "platform/code_page.h"

#include <errno.h>
#include <iconv.h>

#include <mutex>

namespace platform {
namespace {

// One converter per direction, opened at its first use and kept for the
// process: each opening searches the gconv module tables again. A lock
// keeps conversions on other threads off the shared state.
class Converter {
 public:
  Converter(const char* to, const char* from) : to_(to), from_(from) {}
  ~Converter() {
    if (opened_) iconv_close(cd_);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  // Runs convert(cd) on the converter in its initial state, holding the lock;
  // false when no converter can be opened.
  template <typename Convert>
  bool Use(Convert convert) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!opened_) {
      cd_ = iconv_open(to_, from_);
      opened_ = cd_ != reinterpret_cast<iconv_t>(-1);
      if (!opened_) return false;
    }
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    convert(cd_);
    return true;
  }

 private:
  const char* const to_;
  const char* const from_;
  std::mutex mutex_;
  bool opened_ = false;
  iconv_t cd_ = nullptr;
};

Converter& ToUtf8() {
  static Converter converter("UTF-8", "CP932");
  return converter;
}

Converter& ToCp932() {
  static Converter converter("CP932", "UTF-8");
  return converter;
}

// The whole of `in` through `cd`: false on bytes it refuses.
bool ConvertAll(iconv_t cd, const std::string& in, std::string* out) {
  std::string result(in.size() * 2 + 16, '\0');
  char* src = const_cast<char*>(in.data());
  size_t srcLeft = in.size();
  size_t done = 0;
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
    // EILSEQ: bad or unmappable input; EINVAL: truncated character
    if (errno != E2BIG) return false;
    result.resize(result.size() * 2);
  }
  result.resize(done);
  *out = std::move(result);
  return true;
}

bool Convert(Converter& converter, const std::string& in, std::string* out) {
  bool converted = false;
  return converter.Use([&](iconv_t cd) { converted = ConvertAll(cd, in, out); }) && converted;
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

size_t AppendCp932AsUtf8Replacing(const char* in, size_t n, std::string* out) {
  static const char kReplacement[] = "\xEF\xBF\xBD";  // U+FFFD
  size_t ascii = 0;
  while (ascii < n && static_cast<unsigned char>(in[ascii]) < 0x80) ++ascii;
  if (out) out->append(in, ascii);
  if (ascii == n) return 0;
  size_t replaced = 0;
  const bool opened = ToUtf8().Use([&](iconv_t cd) {
    char* src = const_cast<char*>(in + ascii);
    size_t srcLeft = n - ascii;
    char buffer[4096];
    while (srcLeft > 0) {
      char* dst = buffer;
      size_t dstLeft = sizeof buffer;
      const size_t rc = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
      if (out) out->append(buffer, sizeof buffer - dstLeft);
      if (rc == static_cast<size_t>(-1) && errno != E2BIG) {
        // Steps over the byte refused, and on from a fresh state.
        if (out) out->append(kReplacement);
        ++replaced;
        ++src;
        --srcLeft;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
      }
    }
  });
  if (!opened) {
    for (size_t i = ascii; i < n && out; ++i) out->append(kReplacement);
    return n - ascii;
  }
  return replaced;
}

bool Cp932ToUtf8(const std::string& in, std::string* out) {
  if (IsAscii(in)) {
    *out = in;
    return true;
  }
  return Convert(ToUtf8(), in, out);
}

namespace internal {

std::string Cp932ToUtf8AsAnsiCalls(const std::string& in) {
  std::string out;
  if (Cp932ToUtf8(in, &out)) return out;
  out.clear();
  for (size_t i = 0; i < in.size();) {
    const unsigned char c = static_cast<unsigned char>(in[i]);
    const size_t length = IsCp932Lead(c) ? 2 : 1;
    if (i + length > in.size()) break;
    std::string one;
    if (Cp932ToUtf8(in.substr(i, length), &one)) {
      out += one;
    } else if (length == 2) {
      AppendUtf8(0x30FB, &out);
    } else {
      AppendUtf8(c == 0x80 ? 0x80 : c == 0xA0 ? 0xF8F0 : 0xF8F1 + (c - 0xFD), &out);
    }
    i += length;
  }
  return out;
}

}  // namespace internal

bool Utf8ToCp932(const std::string& in, std::string* out) {
  if (IsAscii(in)) {
    *out = in;
    return true;
  }
  return Convert(ToCp932(), in, out);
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
  const size_t extra = (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : 0;
  if (extra == 0 || i + extra >= s.size()) return false;
  uint32_t value = c & (0x3F >> extra);
  for (size_t k = 1; k <= extra; ++k) {
    const unsigned char next = static_cast<unsigned char>(s[i + k]);
    if ((next & 0xC0) != 0x80) return false;
    value = (value << 6) | (next & 0x3F);
  }
  static const uint32_t kSmallest[] = {0, 0x80, 0x800, 0x10000};
  if (value < kSmallest[extra] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
    return false;
  }
  *cp = value;
  *at = i + extra + 1;
  return true;
}

}  // namespace platform
