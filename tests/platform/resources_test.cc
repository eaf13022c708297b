// Finding the program's embedded resources by id or by name.
#include <string>

#include "tests/support/layer_test.h"

namespace platform_test {
namespace {

class ResourcesTest : public LayerTest {};

TEST_F(ResourcesTest, FindsByIdOrNameIgnoringCase) {
  const std::string greeting = "Hello from the resource section.\n";
  // FIRST exists in Japanese and in English; the first entry wins.
  const std::string first("\x00\x01\x02PATCH\xff", 9);
  struct Case {
    const char* label;
    LPCSTR name;
    LPCSTR type;
    bool found;
    std::string expected;
  };
  const Case cases[] = {
      {"numeric name and type", MAKEINTRESOURCEA(101), RT_RCDATA, true, greeting},
      {"name as #id", "#101", RT_RCDATA, true, greeting},
      {"type as #id", MAKEINTRESOURCEA(101), "#10", true, greeting},
      {"string names", "FIRST", "PATCH", true, first},
      {"lower-case string names", "first", "Patch", true, first},
      {"empty resource", "EMPTY", "PATCH", true, ""},
      {"unknown id", MAKEINTRESOURCEA(102), RT_RCDATA, false, ""},
      {"name under the wrong type", "FIRST", RT_RCDATA, false, ""},
      {"id where a string name is stored", "#101", "PATCH", false, ""},
      {"string where an id is stored", "101", RT_RCDATA, false, ""},
      {"not a number after #", "#10x", RT_RCDATA, false, ""},
      {"prefix of a name", "FIRS", "PATCH", false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    HRSRC r = FindResourceA(nullptr, c.name, c.type);
    if (!c.found) {
      EXPECT_EQ(r, nullptr);
      continue;
    }
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(SizeofResource(nullptr, r), c.expected.size());
    HGLOBAL loaded = LoadResource(nullptr, r);
    ASSERT_NE(loaded, nullptr) << "even an empty resource loads";
    const void* data = LockResource(loaded);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(std::string(static_cast<const char*>(data), c.expected.size()), c.expected);
  }
}

TEST_F(ResourcesTest, NullAndForeignHandlesFail) {
  int local = 0;
  EXPECT_EQ(SizeofResource(nullptr, nullptr), 0u);
  EXPECT_EQ(SizeofResource(nullptr, &local), 0u);
  EXPECT_EQ(LoadResource(nullptr, nullptr), nullptr);
  EXPECT_EQ(LoadResource(nullptr, &local), nullptr);
  EXPECT_EQ(LockResource(nullptr), nullptr);
  EXPECT_EQ(LockResource(&local), nullptr);
}

}  // namespace
}  // namespace platform_test
