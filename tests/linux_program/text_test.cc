// The readers' decoding of what does not decode: each byte code page 932
// refuses becomes U+FFFD where it stands, and the converter that steps over
// it is opened once for any number of texts.
#include "linux_program/registry/text.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <string>

// The calls to iconv_open come here (--wrap, tests/linux_program/CMakeLists.txt).
extern "C" iconv_t __real_iconv_open(const char* to, const char* from);

namespace {
int g_opens = 0;
}  // namespace

extern "C" iconv_t __wrap_iconv_open(const char* to, const char* from) {
  ++g_opens;
  return __real_iconv_open(to, from);
}

namespace {

TEST(TextTest, RefusedBytesAreReplacedWithOneConverterOpened) {
  struct Case {
    const char* cp932;
    const char* utf8;
  };
  const Case cases[] = {
      {"\x83\x5C", "ソ"},  // second byte 0x5C, a backslash in ASCII
      {"\x8D\x58\x90\x56", "更新"},
      {"\xB1\xB2", "ｱｲ"},  // single-byte katakana
      {"PLOVIK\x83\x41\x83\x43", "PLOVIKアイ"},
  };
  const int before = g_opens;
  for (int round = 0; round < 3; ++round) {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.utf8);
      std::string out;
      EXPECT_EQ(0u, linux_program::Cp932ToUtf8Replacing(c.cp932, &out));
      EXPECT_EQ(c.utf8, out);
      EXPECT_EQ(1u, linux_program::Cp932ToUtf8Replacing(std::string(c.cp932) + "\xFD", &out));
      EXPECT_EQ(std::string(c.utf8) + "\xEF\xBF\xBD", out);
      EXPECT_EQ(2u,
                linux_program::Cp932ToUtf8Replacing("\xFD" + std::string(c.cp932) + "\xFD", &out));
      EXPECT_EQ("\xEF\xBF\xBD" + std::string(c.utf8) + "\xEF\xBF\xBD", out);
    }
  }
  // The layer's converter, which refuses, and the one that steps over.
  EXPECT_LE(g_opens - before, 2) << "converters opened for 36 texts";
}

}  // namespace
