// The ANSI string helpers, including their tolerance of null pointers.
#include <string>

#include "tests/support/layer_test.h"

namespace platform_test {
namespace {

class StringsTest : public LayerTest {};

TEST_F(StringsTest, LengthCopyAndConcatenate) {
  EXPECT_EQ(lstrlenA(nullptr), 0);
  EXPECT_EQ(lstrlenA(""), 0);
  EXPECT_EQ(lstrlenA("\x83\x5C\x83t\x83g"), 6) << "bytes, not characters";

  // The buffer is filled with 'x' so that each check also proves the terminator was written right
  // after the copied text.
  char buffer[16] = "xxxxxxxxxxxxxxx";
  EXPECT_EQ(lstrcpyA(buffer, "abc"), buffer);
  EXPECT_STREQ(buffer, "abc");
  EXPECT_EQ(lstrcatA(buffer, "def"), buffer);
  EXPECT_STREQ(buffer, "abcdef");
  EXPECT_EQ(lstrcatA(buffer, ""), buffer);
  EXPECT_STREQ(buffer, "abcdef");
  // Source and destination overlap. Copying "def" from offset 3 down to offset 0 gives "def" only
  // if each byte is read before it is overwritten.
  EXPECT_EQ(lstrcpyA(buffer, buffer + 3), buffer) << "overlapping copy";
  EXPECT_STREQ(buffer, "def");
}

TEST_F(StringsTest, NullArgumentsFailInsteadOfCrashing) {
  char buffer[8] = "keep";
  struct Case {
    const char* label;
    LPSTR result;
  };
  // Every call runs while the array is initialised, before any check. Two of them target buffer,
  // which must still hold "keep" afterwards.
  const Case cases[] = {
      {"copy to null", lstrcpyA(nullptr, "abc")},
      {"copy from null", lstrcpyA(buffer, nullptr)},
      {"append to null", lstrcatA(nullptr, "abc")},
      {"append null", lstrcatA(buffer, nullptr)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(c.result, nullptr);
  }
  EXPECT_STREQ(buffer, "keep");
}

}  // namespace
}  // namespace platform_test
