// Win32 paths in code page 932 to host paths.
#include <string>

#include "internal.h"
#include "test_support.h"

namespace platform_test {
namespace {

class PathsTest : public LayerTest {};

TEST_F(PathsTest, ConvertsSeparatorsDrivesAndCodePage932) {
  ScopedEnv driveC("PLOVIK_DRIVE_C", "/srv/game/");
  ScopedEnv driveD("PLOVIK_DRIVE_D", nullptr);
  struct Case {
    const char* win;
    const char* host;  // null: refused
  };
  const Case cases[] = {
      {"C:\\Save\\a.dat", "/srv/game/Save/a.dat"},
      {"c:/Save\\a.dat", "/srv/game/Save/a.dat"},
      {"C:\\", "/srv/game/"},
      {"C:a.dat", "/srv/game/a.dat"},
      {"D:\\x\\y", "/x/y"},
      {"rel\\x.txt", "rel/x.txt"},
      {"\\root.txt", "/root.txt"},
      // ソ is 0x83 0x5C: its second byte is no separator.
      {"\x83\x5C", "ソ"},
      {"C:\\\x83\x5C\x83t\x83g\\\x8D\x58\x90\x56.txt", "/srv/game/ソフト/更新.txt"},
      {"a\\\x83\x5C\\b", "a/ソ/b"},
      {"\xB1\xB2", "ｱｲ"},    // single-byte katakana
      {"\x83", nullptr},     // lead byte without its second byte
      {"a\\\xFD", nullptr},  // not a code page 932 byte
      {"", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.win);
    std::string host = "unchanged";
    const bool ok = platform::internal::ToHostPath(c.win, &host);
    if (c.host) {
      EXPECT_TRUE(ok);
      EXPECT_EQ(host, c.host);
    } else {
      EXPECT_FALSE(ok);
    }
  }
  std::string host;
  EXPECT_FALSE(platform::internal::ToHostPath(nullptr, &host));
}

TEST_F(PathsTest, FilesWithDoubleByteNamesLandUnderTheirUtf8Names) {
  TempDir dir;
  const std::string win = dir.Win("\x83\x5C\x83t\x83g.txt");  // ソフト.txt
  HANDLE h = CreateFileA(win.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_EQ(CloseHandle(h), TRUE);
  EXPECT_TRUE(HostExists(dir.Host("ソフト.txt")));
  EXPECT_FALSE(HostExists(dir.Host("\x83")));  // no directory cut at the trail byte

  WIN32_FIND_DATAA data;
  HANDLE find = FindFirstFileA(win.c_str(), &data);
  ASSERT_NE(find, INVALID_HANDLE_VALUE);
  EXPECT_STREQ(data.cFileName, "\x83\x5C\x83t\x83g.txt");
  EXPECT_EQ(FindClose(find), TRUE);

  const std::string bad = dir.Win("\xFD.txt");
  EXPECT_EQ(CreateFileA(bad.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr),
            INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetFileAttributesA(bad.c_str()), INVALID_FILE_ATTRIBUTES);
}

}  // namespace
}  // namespace platform_test
