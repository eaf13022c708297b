// Joining the registry's directory and a row's file name, aware of code
// page 932: a trail byte 0x5C is not a backslash.
#include "updater/target_path.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// "C:\ゲームソ" in code page 932: ソ is 0x83 0x5C; 表 is 0x95 0x5C.
const std::string kSo = "\x83\x5C";
const std::string kHyo = "\x95\x5C";

TEST(TargetPath, Joins) {
  const struct {
    std::string directory;
    const char* fileName;
    std::string expected;
  } cases[] = {
      {"C:\\Game\\", "PLOVIK.vqs", "C:\\Game\\PLOVIK.vqs"},
      {"C:\\Game", "PLOVIK.vqs", "C:\\Game\\PLOVIK.vqs"},
      {"C:\\" + kSo, "PLOVIK.vqs", "C:\\" + kSo + "\\PLOVIK.vqs"},
      {"C:\\" + kSo + "\\", "PLOVIK.vqs", "C:\\" + kSo + "\\PLOVIK.vqs"},
      {"D:\\" + kHyo, "PLOVIK.vqs", "D:\\" + kHyo + "\\PLOVIK.vqs"},
      {"D:\\a" + kHyo + "b\\", "PLOVIK.vqs", "D:\\a" + kHyo + "b\\PLOVIK.vqs"},
      {"C:\\", "PLOVIK.vqs", "C:\\PLOVIK.vqs"},
      {"", "PLOVIK.vqs", "PLOVIK.vqs"},
      // Names with their own backslash are joined as they are.
      {"C:\\Game\\DLL", "\\Brisel2.dll", "C:\\Game\\DLL\\Brisel2.dll"},
      {"C:\\Game\\DLL\\", "\\Brisel2.dll", "C:\\Game\\DLL\\\\Brisel2.dll"},
      {"C:\\" + kSo, "\\Ostrel14.dll", "C:\\" + kSo + "\\Ostrel14.dll"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    char path[1024] = "junk";
    EXPECT_TRUE(BuildTargetPath(c.directory.c_str(), c.fileName, path, sizeof path));
    EXPECT_EQ(c.expected, std::string(path));
  }
}

TEST(TargetPath, EndOf) {
  const struct {
    std::string directory;
    DirectoryEnd end;
  } cases[] = {
      {"", DirectoryEnd::Empty},
      {"C:\\", DirectoryEnd::Backslash},
      {"C:\\" + kSo, DirectoryEnd::OtherCharacter},
      {"C:\\" + kSo + "\\", DirectoryEnd::Backslash},
      {kSo + kSo + "\\", DirectoryEnd::Backslash},
      {"x\x83\\\\", DirectoryEnd::Backslash},
      // A lead byte cut off at the end, alone or after whole characters.
      {"\x83", DirectoryEnd::LoneLeadByte},
      {"C:\\Game\\\x83", DirectoryEnd::LoneLeadByte},
      {"C:\\" + kSo + "\xE9", DirectoryEnd::LoneLeadByte},
      // The second byte of a pair is never a lead byte of its own.
      {"C:\\\x83\x83", DirectoryEnd::OtherCharacter},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.end, EndOf(c.directory.c_str())) << testing::PrintToString(c.directory);
  }
}

// A directory that ends in a lone lead byte is refused whatever the name
// brings: a separator or the name's own backslash would become the
// character's trail byte (0x83 0x5C is ソ) and name another file.
TEST(TargetPath, RefusesALoneLeadByte) {
  for (const char* name : {"PLOVIK.vqs", "\\Brisel2.dll"}) {
    char path[1024] = "junk";
    EXPECT_FALSE(BuildTargetPath("C:\\Games\\\x83\x76\x83", name, path, sizeof path)) << name;
    EXPECT_STREQ("", path);
  }
}

TEST(TargetPath, NeverWritesPastTheBuffer) {
  char path[32];
  std::memset(path, 'Z', sizeof path);
  const std::string directory(21, 'd');
  EXPECT_TRUE(BuildTargetPath(directory.c_str(), "PLOVIK.vq", path, 32));  // 31 + terminator
  EXPECT_EQ(directory + "\\PLOVIK.vq", std::string(path));
  std::memset(path, 'Z', sizeof path);
  EXPECT_FALSE(BuildTargetPath(directory.c_str(), "PLOVIK.vqs", path, 32));  // 32 + terminator
  EXPECT_STREQ("", path);
  char small[4] = {'Z', 'Z', 'Z', 'Z'};
  EXPECT_FALSE(BuildTargetPath("", "\\abcd", small, 4));
  EXPECT_STREQ("", small);
}

}  // namespace
