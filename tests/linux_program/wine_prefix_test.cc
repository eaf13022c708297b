// A Wine prefix as the user's registry and drives: Wine's own registry
// file format, the dosdevices links and names found in any letter case.
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "linux_program/configuration/configuration.h"
#include "linux_program/configuration/layer_setup.h"
#include "tests/linux_program/started_with.h"
#include "tests/support/code_page.h"
#include "tests/support/layer_setup.h"
#include "tests/support/layer_test.h"
#include "tests/support/release_facts.h"

namespace platform_test {
namespace {

// The layer stands on what the program reads from its variables now,
// whatever the checks say of it, until the test's own setup is back.
void InstallFromEnvironment() {
  linux_program::Configuration config;
  std::string problem;
  linux_program::CheckHostSetup(linux_program_test::StartedWith(), {}, nullptr, 0, &config,
                                &problem);
  platform::InstallSetup(linux_program::LayerSetup(config));
}

// The file as Wine writes it (every UTF-16 unit above 127 as "\x..."), with
// lines Wine cannot read mixed in. ゲームソ is 0x30b2 0x30fc 0x30e0 0x30bd.
const std::string kUserReg =
    "WINE REGISTRY Version 2\n"
    ";; All keys relative to \\\\User\\\\S-1-5-21-0-0-0-1000\n"
    "\n"
    "#arch=win64\n"
    "\n[" +
    release_facts::KeyInUserReg() +
    "] 1700000000\n"
    "#time=1da2c1e2f3a4b5c\n"
    "@=\"C:\\\\Game\\\\\"\n"
    "\"DLL\"=\"C:\\\\\\x30b2\\x30fc\\x30e0\\x30bd\\\\DLL\"\n"
    "\"Quote\"=\"a\\\"b\\tc\"\n"
    "\"Expand\"=str(2):\"%A%\"\n"
    "\"Multi\"=str(7):\"a\\0b\\0\"\n"
    "\"Dword\"=dword:0000000a\n"
    "\"Bin\"=hex:01,02,\\\n"
    "  03,ff\n"
    "\"Str\"=hex(1):41,00,a9,03,00,00\n"
    "\"Emoji\"=\"\\xd83d\\xde00!\"\n"
    // Raw UTF-8, which Wine does not write but reads: ゲーム, and 😀 past
    // UTF-16's first plane.
    "\"Raw\"=\"\xE3\x82\xB2\xE3\x83\xBC\xE3\x83\xA0\"\n"
    "\"RawEmoji\"=\"\xF0\x9F\x98\x80!\"\n"
    "\"OddDigit\"=hex:01,2\n"
    "\"Broken\"=\"no closing quote\n"
    "\"Unknown\"=text:\"x\"\n"
    "\"After\"=\"kept\"\n"
    "\"Emptied\"=\"first\"\n"
    "\"Emptied\"=\"second\n"
    "\"NoEquals\" \"x\"\n"
    "garbage line\n"
    "\"Later\"=\"also kept\"\n"
    "[Software\\\\Unclosed\n"
    "\"Orphan\"=\"lost\"\n"
    "[Software\\\\Other] 1700000000\n"
    "\"x\"=dword:1\n";

// The game's key as the program asks for it, in code page 932.
std::string GameKey() { return testing_support::ToCp932(release_facts::KeyPath()); }

struct Query {
  const char* name;
  LSTATUS status;
  DWORD type;
  std::string data;
};

void ExpectValues(const char* keyPath, const Query* begin, const Query* end) {
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, keyPath, 0, KEY_READ, &key), ERROR_SUCCESS);
  for (const Query* q = begin; q != end; ++q) {
    SCOPED_TRACE(q->name);
    BYTE buffer[64];
    std::memset(buffer, 0xAA, sizeof buffer);
    DWORD type = 0xDEAD, size = sizeof buffer;
    EXPECT_EQ(RegQueryValueExA(key, q->name, nullptr, &type, buffer, &size), q->status);
    if (q->status == ERROR_SUCCESS) {
      EXPECT_EQ(type, q->type);
      EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), size), q->data);
    }
  }
  EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
}

LSTATUS OpenStatus(const char* path) {
  HKEY key = nullptr;
  const LSTATUS status = RegOpenKeyExA(HKEY_CURRENT_USER, path, 0, KEY_READ, &key);
  if (status == ERROR_SUCCESS) RegCloseKey(key);
  return status;
}

class WineRegistryFileTest : public LayerTest {
 protected:
  void TearDown() override {
    testing_support::InstallTestSetup();
    LayerTest::TearDown();
  }
  // Writes the file and hands the layer what the program reads of it.
  void UseFile(const std::string& bytes) {
    WriteHostFile(dir_.HostPath("user.reg"), bytes);
    linux_program::RegistryKeys keys;
    std::string problem;
    linux_program::LoadRegistry(linux_program_test::StartedWith(), {}, &keys, &problem);
    testing_support::UseRegistryKeys(linux_program::LayerKeys(keys));
  }

  ScratchDir dir_{'T'};
  ScopedEnv registry_{"PLOVIK_REGISTRY", dir_.HostPath("user.reg").c_str()};
};

TEST_F(WineRegistryFileTest, ReadsWhatWineWritesAndSkipsWhatWineSkips) {
  UseFile(kUserReg);
  const Query queries[] = {
      {"", ERROR_SUCCESS, REG_SZ, {"C:\\Game\\", 9}},
      // ゲームソ in code page 932; ソ's second byte is 0x5C.
      {"dll", ERROR_SUCCESS, REG_SZ, {"C:\\\x83\x51\x81\x5b\x83\x80\x83\x5c\\DLL", 16}},
      {"Quote", ERROR_SUCCESS, REG_SZ, {"a\"b\tc", 6}},
      {"Expand", ERROR_SUCCESS, REG_EXPAND_SZ, {"%A%", 4}},
      {"Multi", ERROR_SUCCESS, REG_MULTI_SZ, {"a\0b\0", 5}},
      {"Dword", ERROR_SUCCESS, REG_DWORD, {"\x0a\0\0\0", 4}},
      {"Bin", ERROR_SUCCESS, REG_BINARY, "\x01\x02\x03\xff"},
      {"Str", ERROR_SUCCESS, REG_SZ, {"A\x83\xb6", 4}},                 // "AΩ" from UTF-16
      {"Emoji", ERROR_SUCCESS, REG_SZ, {"?!", 3}},                      // not in code page 932
      {"Raw", ERROR_SUCCESS, REG_SZ, {"\x83\x51\x81\x5b\x83\x80", 7}},  // ゲーム
      {"RawEmoji", ERROR_SUCCESS, REG_SZ, {"?!", 3}},
      {"OddDigit", ERROR_SUCCESS, REG_BINARY, "\x01\x02"},  // a lone digit ends the line
      // Malformed data: Wine has made the value already and leaves it
      // without data, and so it empties an earlier value of the name.
      {"Broken", ERROR_SUCCESS, REG_NONE, ""},
      {"Unknown", ERROR_SUCCESS, REG_NONE, ""},
      {"Emptied", ERROR_SUCCESS, REG_NONE, ""},
      {"NoEquals", ERROR_FILE_NOT_FOUND, 0, ""},
      {"After", ERROR_SUCCESS, REG_SZ, {"kept", 5}},
      {"Later", ERROR_SUCCESS, REG_SZ, {"also kept", 10}},
      // After a key line without its ']', values go to no key: not to the
      // key before it.
      {"Orphan", ERROR_FILE_NOT_FOUND, 0, ""},
  };
  ExpectValues(GameKey().c_str(), std::begin(queries), std::end(queries));
  EXPECT_EQ(OpenStatus("software\\trevalune"), ERROR_SUCCESS);  // a parent
  EXPECT_EQ(OpenStatus("Software\\Unclosed"), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(OpenStatus("Software\\Other"), ERROR_SUCCESS);
  const Query orphan[] = {{"Orphan", ERROR_FILE_NOT_FOUND, 0, ""}};
  ExpectValues("Software\\Other", std::begin(orphan), std::end(orphan));
}

TEST_F(WineRegistryFileTest, OtherFirstLinesAreNoWineFile) {
  for (const char* header : {"WINE REGISTRY Version 1\n", " WINE REGISTRY Version 2\n", ""}) {
    SCOPED_TRACE(header);
    UseFile(std::string(header) + "[Software\\\\Other]\n\"x\"=dword:1\n");
    EXPECT_EQ(OpenStatus("Software\\Other"), ERROR_FILE_NOT_FOUND);
  }
}

// A prefix as Wine lays it out: user.reg, drive_c, dosdevices/c: -> ../drive_c.
class WinePrefixTest : public LayerTest {
 protected:
  void SetUp() override {
    LayerTest::SetUp();
    mkdir(dir_.HostPath("drive_c").c_str(), 0755);
    mkdir(dir_.HostPath("other").c_str(), 0755);
    mkdir(dir_.HostPath("dosdevices").c_str(), 0755);
    ASSERT_EQ(symlink("../drive_c", dir_.HostPath("dosdevices/c:").c_str()), 0);
    ASSERT_EQ(symlink("../other", dir_.HostPath("dosdevices/e:").c_str()), 0);
    WriteHostFile(dir_.HostPath("user.reg"), kUserReg);
    InstallFromEnvironment();
  }
  void TearDown() override {
    testing_support::InstallTestSetup();
    LayerTest::TearDown();
  }

  bool Create(const char* path) {
    HANDLE h = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    CloseHandle(h);
    return true;
  }

  ScratchDir dir_{'T'};
  ScopedEnv prefix_{"WINEPREFIX", dir_.HostPath().c_str()};
  ScopedEnv registry_{"PLOVIK_REGISTRY", nullptr};
  ScopedEnv driveC_{"PLOVIK_DRIVE_C", nullptr};
  ScopedEnv driveD_{"PLOVIK_DRIVE_D", nullptr};
  ScopedEnv driveE_{"PLOVIK_DRIVE_E", nullptr};
};

TEST_F(WinePrefixTest, RegistryComesFromUserReg) {
  const Query queries[] = {{"", ERROR_SUCCESS, REG_SZ, {"C:\\Game\\", 9}}};
  ExpectValues(GameKey().c_str(), std::begin(queries), std::end(queries));
}

TEST_F(WinePrefixTest, DrivesComeFromDosdevicesAndNamesMatchInAnyCase) {
  // On disk: Game, ΩＡ (Greek and full-width capitals) and Ж (Cyrillic).
  mkdir(dir_.HostPath("drive_c/Game").c_str(), 0755);
  mkdir(dir_.HostPath("drive_c/Game/\xCE\xA9\xEF\xBC\xA1").c_str(), 0755);
  mkdir(dir_.HostPath("other/\xD0\x96").c_str(), 0755);
  // ゲームⅱ, with a small Roman numeral two.
  mkdir(dir_.HostPath("drive_c/\xE3\x82\xB2\xE3\x83\xBC\xE3\x83\xA0\xE2\x85\xB1").c_str(), 0755);
  struct Case {
    const char* win;
    const char* host;  // relative to the prefix; null: not found
  };
  const Case cases[] = {
      {"C:\\Game\\a.txt", "drive_c/Game/a.txt"},
      {"c:\\GAME\\b.txt", "drive_c/Game/b.txt"},
      {"C:\\gAmE\\\x83\xd6\x82\x81\\c.txt", "drive_c/Game/\xCE\xA9\xEF\xBC\xA1/c.txt"},  // ωａ
      {"c:game\\d.txt", "drive_c/Game/d.txt"},          // from drive C:'s root
      {"e:\\\x84\x77\\e.txt", "other/\xD0\x96/e.txt"},  // ж
      // ゲームⅡ finds ゲームⅱ.
      {"C:\\\x83\x51\x81\x5b\x83\x80\x87\x55\\h.txt",
       "drive_c/\xE3\x82\xB2\xE3\x83\xBC\xE3\x83\xA0\xE2\x85\xB1/h.txt"},
      {"C:\\NEW.TXT", "drive_c/NEW.TXT"},  // a new name keeps its case
      {"D:\\f.txt", nullptr},              // no dosdevices/d:
      {"\\\\server\\share\\g.txt", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.win);
    EXPECT_EQ(Create(c.win), c.host != nullptr);
    if (c.host) {
      EXPECT_TRUE(HostExists(dir_.HostPath(c.host)));
    }
  }
}

TEST_F(WinePrefixTest, OwnVariablesTurnThePrefixOff) {
  ScratchDir elsewhere{'T'};
  {
    // PLOVIK_DRIVE_C set: the prefix is not read, for the registry either.
    ScopedEnv driveC("PLOVIK_DRIVE_C", elsewhere.HostPath().c_str());
    InstallFromEnvironment();
    EXPECT_EQ(OpenStatus(GameKey().c_str()), ERROR_FILE_NOT_FOUND);
    EXPECT_TRUE(Create("C:\\x.txt"));
    EXPECT_TRUE(HostExists(elsewhere.HostPath("x.txt")));
    EXPECT_FALSE(Create("E:\\y.txt"));
  }
  {
    // A drive variable names that drive over the prefix's link.
    ScopedEnv driveE("PLOVIK_DRIVE_E", elsewhere.HostPath().c_str());
    InstallFromEnvironment();
    EXPECT_TRUE(Create("E:\\z.txt"));
    EXPECT_TRUE(HostExists(elsewhere.HostPath("z.txt")));
    EXPECT_FALSE(HostExists(dir_.HostPath("other/z.txt")));
  }
}

}  // namespace
}  // namespace platform_test
