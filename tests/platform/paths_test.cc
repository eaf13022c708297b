// Win32 paths in code page 932 to host paths.
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/posix/internal.h"
#include "tests/support/layer_test.h"
#include "tests/support/test_setup.h"

namespace platform_test {
namespace {

using testing_support::ScopedDrive;

class PathsTest : public LayerTest {};

TEST_F(PathsTest, ConvertsSeparatorsDrivesAndCodePage932) {
  ScopedDrive driveC('C', "/srv/game/");
  ScopedDrive noRoot('Z', std::nullopt);  // the current directory lies on no drive
  struct Case {
    const char* win;
    const char* host;  // null: refused
  };
  const Case cases[] = {
      {"C:\\Save\\a.dat", "/srv/game/Save/a.dat"},
      {"c:/Save\\a.dat", "/srv/game/Save/a.dat"},
      {"C:\\", "/srv/game/"},
      {"C:a.dat", "/srv/game/a.dat"},
      // ソ is 0x83 0x5C: its second byte is no separator.
      {"C:\\\x83\x5C", "/srv/game/ソ"},
      {"C:\\\x83\x5C\x83t\x83g\\\x8D\x58\x90\x56.txt", "/srv/game/ソフト/更新.txt"},
      {"C:\\a\\\x83\x5C\\b", "/srv/game/a/ソ/b"},
      {"C:\\\xB1\xB2", "/srv/game/ｱｲ"},  // single-byte katakana
      {"\x83", nullptr},                 // lead byte without its second byte
      {"a\\\xFD", nullptr},              // not a code page 932 byte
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

// Only a mapped drive leads to a host directory, and never above its root.
TEST_F(PathsTest, NothingOutsideTheMappedDrives) {
  ScopedDrive driveC('C', "/srv/game/");
  ScopedDrive noRoot('Z', std::nullopt);  // the host's root lies on no drive
  struct Case {
    const char* win;
    const char* host;  // null: not found
  };
  const Case cases[] = {
      {"D:\\x\\y", nullptr},  // a drive without a mapping
      {"q:\\", nullptr},
      {"\\root.txt", "/srv/game/root.txt"},  // rooted: the current drive, C:
      {"/Games/a.dat", "/srv/game/Games/a.dat"},
      {"\\\\server\\share\\a.dat", nullptr},  // UNC
      {"//server/share/a.dat", nullptr},
      // Device paths lead where their drive does, as under Wine: "\\.\" is
      // made whole like any path, "\\?\" is taken as it stands.
      {"\\\\?\\C:\\a.dat", "/srv/game/a.dat"},
      {"\\\\?\\c:\\Game\\", "/srv/game/Game/"},
      {"\\\\.\\C:\\Game\\a.dat", "/srv/game/Game/a.dat"},
      {"//?/C:/Game/a.dat", "/srv/game/Game/a.dat"},
      {"\\\\./C:/Game\\.\\DLL\\..\\a.dat. ", "/srv/game/Game/a.dat"},
      {"\\\\.\\C:\\..\\a.dat", nullptr},                // ".." leaves the drive
      {"\\\\.\\C:\\..\\C:\\a.dat", "/srv/game/a.dat"},  // and "C:" comes back
      // ".." above "\\.\" stays there, as Wine has it (paths.wine_judges_the_layer).
      {"\\\\.\\C:\\..\\..\\C:\\a.dat", "/srv/game/a.dat"},
      {"//./C:/Game/../../../c:/a.dat", "/srv/game/a.dat"},
      {"\\\\.\\C:\\..\\..\\a.dat", nullptr},
      {"\\\\.\\C:.\\a.dat", "/srv/game/a.dat"},  // the drive is a name like others
      {"\\\\?\\C:\\Game\\\\a.dat", nullptr},     // "\\?\" keeps an empty name
      {"\\\\?\\C:\\Game\\..\\a.dat", nullptr},
      {"\\\\?\\C:\\Game\\.\\a.dat", nullptr},
      {"\\\\?\\C:\\Game/a.dat", nullptr},
      {"\\\\?\\C:/Game", nullptr},
      {"\\\\?\\C:\\Game.\\a.dat", "/srv/game/Game./a.dat"},  // not trimmed
      {"\\\\.\\C:", nullptr},                                // the volume
      {"\\\\?\\C:", nullptr},
      {"\\\\.\\D:\\a.dat", nullptr},  // no mapping
      {"\\\\.\\PIPE\\a", nullptr},
      {"\\\\?\\UNC\\server\\share", nullptr},
      // Characters Win32 forbids in a name name nothing.
      {"C:\\PLO*\\a.dat", nullptr},
      {"C:\\Game\\a?.dat", nullptr},
      {"C:\\Game\\a<b", nullptr},
      {"C:\\Game>\\a", nullptr},
      {"C:\\Ga\"me\\a", nullptr},
      {"C:\\Game|\\a", nullptr},
      {"C:\\Ga:me\\a", "/srv/game/Ga:me/a"},  // Wine lets ':' pass
      {"C:\\Game\\a\x01.dat", nullptr},
      {"C:\\Game\\a\x1f", nullptr},
      {"\\\\?\\C:\\PLO*\\a.dat", nullptr},
      {"\\\\.\\C:\\Ga:me", "/srv/game/Ga:me"},
      {"C:\\Game\\a\x7f.dat", "/srv/game/Game/a\x7f.dat"},  // DEL is allowed
      {"C:\\Game\\[a]+=,;b", "/srv/game/Game/[a]+=,;b"},
      {"C:\\..\\..\\etc\\passwd", "/srv/game/etc/passwd"},  // ".." stops at the root
      {"C:\\Game\\..\\..\\etc", "/srv/game/etc"},
      {"C:\\Game\\..\\DLL\\.\\a.dll", "/srv/game/DLL/a.dll"},
      {"C:\\Game\\\\DLL\\", "/srv/game/Game/DLL/"},
      // The current directory (the build's) lies on no drive.
      {"rel\\x.txt", nullptr},
      {"..\\..\\x.txt", nullptr},
      // As under Wine, a directory's name loses one trailing dot, the last
      // name every trailing dot and space.
      {"C:\\Game.\\DLL..\\a.dll. .", "/srv/game/Game/DLL./a.dll"},
      {"C:\\Game \\a.dll ", "/srv/game/Game /a.dll"},
      {"C:\\Game\\a\\...", "/srv/game/Game/a/"},     // a last name trimmed away
      {"C:\\Game\\...\\a", nullptr},                 // "..." is no way up,
      {"C:\\Game\\...\\..\\a", "/srv/game/Game/a"},  // though ".." takes it away
      {"C:\\Game\\a\\..", "/srv/game/Game"},
      // A name is judged once the path is whole.
      {"C:\\Game\\a|b\\..\\c", "/srv/game/Game/c"},
      {"C:\\Game\\a\x83", "/srv/game/Game/a"},  // a lead byte at the end goes
      {"C:\\Game\\a\x83 b",
       "/srv/game/Game/a\xE3\x83\xBB"
       "b"},  // no pair: U+30FB
      {"C:\\Game\\..\x20.\\a", "/srv/game/Game/.. /a"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.win);
    std::string host = "unchanged";
    const bool ok = platform::internal::ToHostPath(c.win, &host);
    EXPECT_EQ(ok, c.host != nullptr);
    if (c.host) {
      EXPECT_EQ(host, c.host);
    }
  }
}

// A relative path starts at the host's current directory, on the drive
// whose directory holds it (the deepest one), and ".." stops at that
// drive's root.
TEST_F(PathsTest, RelativePathsStartAtTheCurrentDirectoryOnItsDrive) {
  ScratchDir dir{'T'};  // drive T:
  ASSERT_EQ(mkdir(dir.HostPath("Game").c_str(), 0777), 0);
  ASSERT_EQ(mkdir(dir.HostPath("Game/DLL").c_str(), 0777), 0);
  ScopedDrive driveC('C', "/srv/game");
  ScopedDrive noRoot('Z', std::nullopt);
  char saved[4096];
  ASSERT_NE(getcwd(saved, sizeof saved), nullptr);
  ASSERT_EQ(chdir(dir.HostPath("Game/DLL").c_str()), 0);
  struct Case {
    const char* win;
    std::string host;  // empty: not found
  };
  const std::string t = dir.HostPath().string();
  const Case onT[] = {
      {"x.txt", t + "/Game/DLL/x.txt"},   {".\\x.txt", t + "/Game/DLL/x.txt"},
      {"..\\x.txt", t + "/Game/x.txt"},   {"..\\..\\..\\..\\..\\x.txt", t + "/x.txt"},
      {"t:x.txt", t + "/Game/DLL/x.txt"},  // the current drive
      {"C:x.txt", "/srv/game/x.txt"},      // another drive: from its root
      {"\\x.txt", t + "/x.txt"},           // rooted: on the current drive
  };
  for (const auto& c : onT) {
    SCOPED_TRACE(c.win);
    std::string host;
    EXPECT_TRUE(platform::internal::ToHostPath(c.win, &host));
    EXPECT_EQ(host, c.host);
  }
  {
    ScopedDrive nested('D', dir.HostPath("Game").string());
    std::string host;
    EXPECT_TRUE(platform::internal::ToHostPath("..\\..\\..\\x.txt", &host));
    EXPECT_EQ(host, dir.HostPath("Game").string() + "/x.txt") << "the deepest drive holds it";
  }
  ASSERT_EQ(chdir("/"), 0);  // on no drive
  std::string host;
  EXPECT_FALSE(platform::internal::ToHostPath("x.txt", &host));
  EXPECT_TRUE(platform::internal::ToHostPath("\\x.txt", &host));
  EXPECT_EQ(host, "/srv/game/x.txt");
  ASSERT_EQ(chdir(dir.HostPath("Game").c_str()), 0);
  EXPECT_TRUE(platform::internal::ToHostPath("t:", &host));  // the current directory's path
  EXPECT_EQ(host, t + "/Game/");
  ASSERT_EQ(chdir(saved), 0);
}

// Under a drive variable as under a prefix, names match in any letter case
// and lose their trailing dots and spaces, as Win32 names do.
TEST_F(PathsTest, NamesMatchAsWin32NamesDo) {
  ScratchDir dir{'T'};
  ASSERT_EQ(mkdir(dir.HostPath("Game").c_str(), 0777), 0);
  ASSERT_EQ(mkdir(dir.HostPath("Game/Ｄｌｌ").c_str(), 0777), 0);
  // GAME.\ｄＬＬ.\New.Bin. . in code page 932 (Ｄ, ｌ, ｄ, Ｌ are full-width).
  const std::string win = dir.PathOf("GAME.\\\x82\x84\x82k\x82k.\\New.Bin. .");
  HANDLE h = CreateFileA(win.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_EQ(CloseHandle(h), TRUE);
  EXPECT_TRUE(HostExists(dir.HostPath("Game/Ｄｌｌ/New.Bin")));
  EXPECT_EQ(FileAttributes(dir.PathOf("game\\\x82\x63\x82\x8c\x82\x8c\\new.bin")),
            static_cast<DWORD>(FILE_ATTRIBUTE_ARCHIVE));
}

TEST_F(PathsTest, FilesWithDoubleByteNamesLandUnderTheirUtf8Names) {
  ScratchDir dir{'T'};
  const std::string win = dir.PathOf("\x83\x5C\x83t\x83g.txt");  // ソフト.txt
  HANDLE h = CreateFileA(win.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_EQ(CloseHandle(h), TRUE);
  EXPECT_TRUE(HostExists(dir.HostPath("ソフト.txt")));
  EXPECT_FALSE(HostExists(dir.HostPath("\x83")));  // no directory cut at the trail byte

  WIN32_FIND_DATAA data;
  HANDLE find = FindFirstFileA(win.c_str(), &data);
  ASSERT_NE(find, INVALID_HANDLE_VALUE);
  EXPECT_STREQ(data.cFileName, "\x83\x5C\x83t\x83g.txt");
  EXPECT_EQ(FindClose(find), TRUE);

  // A byte the code page gives no character reads as the ANSI calls read
  // it: FD is U+F8F1.
  h = CreateFileA(dir.PathOf("\xFD.txt").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0,
                  nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_EQ(CloseHandle(h), TRUE);
  EXPECT_TRUE(HostExists(dir.HostPath("\xEF\xA3\xB1.txt")));
}

}  // namespace
}  // namespace platform_test
