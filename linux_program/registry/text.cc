#include "linux_program/registry/text.h"

#include <errno.h>
#include <iconv.h>

#include <mutex>

namespace linux_program {
namespace {

// The one converter from code page 932 that steps over what it refuses,
// opened at its first use and kept for the process: each opening searches
// the gconv module tables again. A lock keeps other threads off its state.
class Stepping {
 public:
  ~Stepping() {
    if (opened_) iconv_close(cd_);
  }
  // Runs convert(cd) on the converter in its initial state, holding the
  // lock; false when no converter can be opened.
  template <typename Convert>
  bool Use(Convert convert) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!opened_) {
      cd_ = iconv_open("UTF-8", "CP932");
      opened_ = cd_ != reinterpret_cast<iconv_t>(-1);
      if (!opened_) return false;
    }
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    convert(cd_);
    return true;
  }

 private:
  std::mutex mutex_;
  bool opened_ = false;
  iconv_t cd_ = nullptr;
};

Stepping& FromCp932() {
  static Stepping converter;
  return converter;
}

}  // namespace

bool Utf8ToCp932OrQuestionMarks(const std::string& in, std::string* out) {
  if (Utf8ToCp932(in, out)) return true;
  out->clear();
  for (size_t i = 0; i < in.size();) {
    const size_t start = i;
    uint32_t cp;
    std::string one;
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
  for (size_t i = 0; i + 1 < in.size(); i += 2) {
    uint32_t cp = unit(i);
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
  out->clear();
  return Cp932Replacing().Append(in.data(), in.size(), out);
}

// Steps over each byte the converter refuses; the one converter serves
// every call.
size_t Cp932Replacing::Append(const char* in, size_t n, std::string* out) {
  size_t ascii = 0;
  while (ascii < n && static_cast<unsigned char>(in[ascii]) < 0x80) ++ascii;
  if (out) out->append(in, ascii);
  if (ascii == n) return 0;
  size_t replaced = 0;
  const bool opened = FromCp932().Use([&](iconv_t cd) {
    char* src = const_cast<char*>(in + ascii);
    size_t srcLeft = n - ascii;
    char buffer[4096];
    while (srcLeft > 0) {
      char* dst = buffer;
      size_t dstLeft = sizeof buffer;
      const size_t rc = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
      if (out) out->append(buffer, sizeof buffer - dstLeft);
      if (rc == static_cast<size_t>(-1) && errno != E2BIG) {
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

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace linux_program
