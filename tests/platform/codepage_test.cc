// Code page 932 and UTF-8: each direction's converter is opened once for
// any number of conversions, whether they refuse what does not decode or
// step over it, and a refused text leaves it usable.
#include <iconv.h>

#include <cstring>
#include <string>

#include "gtest/gtest.h"
#include "platform/code_page.h"

// The layer's calls to iconv_open come here (--wrap, tests/platform/CMakeLists.txt).
extern "C" iconv_t __real_iconv_open(const char* to, const char* from);

namespace {
int g_opens = 0;
}  // namespace

extern "C" iconv_t __wrap_iconv_open(const char* to, const char* from) {
  ++g_opens;
  return __real_iconv_open(to, from);
}

namespace platform_test {
namespace {

using platform::Cp932ToUtf8;
using platform::Utf8ToCp932;

TEST(CodePageTest, EachDirectionOpensOneConverterAndSurvivesRefusals) {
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
      EXPECT_TRUE(Cp932ToUtf8(c.cp932, &out));
      EXPECT_EQ(c.utf8, out);
      EXPECT_TRUE(Utf8ToCp932(c.utf8, &out));
      EXPECT_EQ(c.cp932, out);
      // Refusals in both directions, then the same converters again.
      EXPECT_FALSE(Cp932ToUtf8(std::string(c.cp932) + "\x83", &out));
      EXPECT_FALSE(Utf8ToCp932(std::string(c.utf8) + "\xC3\xA9", &out));  // é: not in 932
      // Stepping over each refused byte, which becomes U+FFFD where it stands.
      const std::string bad = "\xFD" + std::string(c.cp932) + "\xFD";
      out.clear();
      EXPECT_EQ(0u, platform::AppendCp932AsUtf8Replacing(c.cp932, std::strlen(c.cp932), &out));
      EXPECT_EQ(c.utf8, out);
      out = "kept ";
      EXPECT_EQ(2u, platform::AppendCp932AsUtf8Replacing(bad.data(), bad.size(), &out));
      EXPECT_EQ("kept \xEF\xBF\xBD" + std::string(c.utf8) + "\xEF\xBF\xBD", out);
      EXPECT_EQ(2u, platform::AppendCp932AsUtf8Replacing(bad.data(), bad.size(), nullptr));
    }
  }
  EXPECT_LE(g_opens - before, 2) << "converters opened for 84 conversions";
}

}  // namespace
}  // namespace platform_test
