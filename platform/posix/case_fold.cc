#include "platform/posix/case_fold.h"

#include <cstdint>

#include "platform/code_page.h"

namespace platform {
namespace internal {
namespace {

// Upper-case ranges and the distance to their lower-case letters.
struct Range {
  uint32_t first, last, offset;
};
constexpr Range kUpper[] = {
    {0x0041, 0x005A, 0x20},  // A-Z
    {0x0391, 0x03A1, 0x20},  // Greek Α-Ρ
    {0x03A3, 0x03A9, 0x20},  // Greek Σ-Ω
    {0x0400, 0x040F, 0x50},  // Cyrillic Ѐ-Џ (Ё)
    {0x0410, 0x042F, 0x20},  // Cyrillic А-Я
    {0x2160, 0x216F, 0x10},  // Roman numerals Ⅰ-Ⅿ
    {0xFF21, 0xFF3A, 0x20},  // full-width Ａ-Ｚ
};

uint32_t Lower(uint32_t cp) {
  for (const Range& r : kUpper) {
    if (cp >= r.first && cp <= r.last) return cp + r.offset;
  }
  return cp;
}

}  // namespace

uint32_t UpperCase(uint32_t cp) {
  for (const Range& r : kUpper) {
    if (cp >= r.first + r.offset && cp <= r.last + r.offset) return cp - r.offset;
  }
  return cp;
}

std::string FoldCase(const std::string& utf8) {
  std::string out;
  for (size_t i = 0; i < utf8.size();) {
    uint32_t cp;
    if (DecodeUtf8(utf8, &i, &cp)) {
      AppendUtf8(Lower(cp), &out);
    } else {
      out.push_back(utf8[i++]);
    }
  }
  return out;
}

}  // namespace internal
}  // namespace platform
