// HKEY_CURRENT_USER from a regedit export file, as the Linux program reads
// it and hands it to the layer, seen through the registry calls.
#include <iconv.h>

#include <cstring>
#include <string>
#include <vector>

#include "linux_program/configuration/configuration.h"
#include "linux_program/configuration/layer_setup.h"
#include "linux_program/registry/registry_model.h"
#include "linux_program/configuration/registry_source.h"
#include "tests/linux_program/started_with.h"
#include "tests/support/layer_setup.h"
#include "tests/support/layer_test.h"

namespace platform_test {
namespace {

using linux_program::Configuration;
using linux_program::LayerKeys;
using linux_program::LayerSetup;

// ソフト and 値 in code page 932 (ソ ends in 0x5C, 値 is 0x92 0x6C).
#define SOFT_CP932 "\x83\x5C\x83t\x83g"
// Two bytes, so as REG_SZ data with its terminator the value is 3 bytes long, the size the queries
// below compare against.
#define VALUE_CP932 "\x92\x6C"

// Each part feeds a case below: "Gone" and "Early" are deleted by later =- lines, one naming it in
// another letter case; "QUOTE" overwrites "Quote", so querying "Quote" gives "said again"; the
// [-...Removed] line drops Removed and its Child; and "Other", under HKEY_LOCAL_MACHINE, is never
// found under HKEY_CURRENT_USER.
const char kExport[] =
    "REGEDIT4\r\n"
    "\r\n"
    "; the game's install\r\n"
    "[HKEY_CURRENT_USER\\Software\\Plovik\\Game]\r\n"
    "@=\"C:\\\\Games\\\\Plovik\"\r\n"
    "\"Early\"=\"removed below, the last value taking its place\"\r\n"
    "\"Dll\"=\"plovik.dll\"\r\n"
    "\"Version\"=dword:0000000a\r\n"
    "\"Blob\"=hex:01,02,03,\\\r\n"
    "  04,ff\r\n"
    "\"Expand\"=hex(2):25,41,25,00\r\n"
    "\"Quote\"=\"say \\\"hi\\\"\"\r\n"
    "\"Gone\"=\"soon\"\r\n"
    "\"Gone\"=-\r\n"
    "\"EARLY\"=-\r\n"
    "\"QUOTE\"=\"said again\"\r\n"
    "\r\n"
    "[HKEY_CURRENT_USER\\Software\\Plovik\\Empty]\r\n"
    "\r\n"
    "[HKEY_CURRENT_USER\\Software\\" SOFT_CP932
    "]\r\n"
    "\"Name\"=\"" VALUE_CP932
    "\"\r\n"
    "\r\n"
    "[HKEY_CURRENT_USER\\Software\\Removed\\Child]\r\n"
    "\"x\"=\"y\"\r\n"
    "[-HKEY_CURRENT_USER\\Software\\Removed]\r\n"
    "\r\n"
    "[HKEY_LOCAL_MACHINE\\Software\\Plovik\\Game]\r\n"
    "\"Other\"=\"machine\"\r\n";

// Each test writes an export file to a scratch directory, points PLOVIK_REGISTRY at it, and hands
// the layer what the program read, either through UseFile or Reload or through Check. Only then
// does it open keys with the registry calls.
class RegistryTest : public LayerTest {
 protected:
  void TearDown() override {
    // Hands the layer an empty set before the base teardown, so keys handed in one test are not
    // seen in a later one.
    testing_support::UseRegistryKeys({});
    LayerTest::TearDown();
  }
  // Writes the file and hands the layer what the program reads of it.
  void UseFile(const std::string& bytes) {
    // The write must come first, because Reload reads the file again through PLOVIK_REGISTRY.
    WriteHostFile(dir_.HostPath("user.reg"), bytes);
    Reload();
  }
  void Reload() {
    linux_program::RegistryKeys keys;
    std::string problem;
    // Any problem LoadRegistry reports is not checked here. The tests look instead at which keys
    // open; MissingFileOrVariableMeansNoKeys shows that a missing or unreadable file leaves none.
    linux_program::LoadRegistry(linux_program_test::StartedWith(), keysRead_, &keys, &problem);
    testing_support::UseRegistryKeys(LayerKeys(keys));
  }
  // The program's start-up check; the layer then stands on what it read.
  bool Check(const linux_program::NeededValue* needed, int count, std::string* problem) {
    Configuration config;
    // Unlike Reload, this also returns whether the file is usable for the values in needed, and
    // sets problem when it is not.
    const bool usable = linux_program::CheckHostSetup(linux_program_test::StartedWith(), keysRead_,
                                                      needed, count, &config, problem);
    // The keys are handed over whether or not the check passed, so a test can still query what was
    // read from a refused file.
    testing_support::UseRegistryKeys(LayerKeys(config.registry));
    return usable;
  }

  // Holds user.reg. It is declared before registry_, which is built from its path, so it is
  // constructed first.
  ScratchDir dir_{'T'};
  // Holds PLOVIK_REGISTRY on the file for the fixture's lifetime; MissingFileOrVariableMeansNoKeys
  // unsets it for a while.
  ScopedEnv registry_{"PLOVIK_REGISTRY", dir_.HostPath("user.reg").c_str()};
  // ReadingOnlyTheProgramsKey narrows it to one key before any file is read.
  std::vector<std::string> keysRead_;  // none: every key
};

TEST_F(RegistryTest, OpensKeysCaseInsensitivelyAndTheirParents) {
  UseFile(kExport);
  struct Case {
    const char* path;
    LSTATUS status;
  };
  // "Software\\Plovik" opens even though the file has no section of its own for it. "Gam" is a
  // prefix of a name, not a name, so it fails. Both Removed and its Child are gone because of the
  // [-...] line.
  const Case cases[] = {
      {"Software\\Plovik\\Game", ERROR_SUCCESS},
      {"software\\PLOVIK\\game", ERROR_SUCCESS},
      {"Software\\Plovik", ERROR_SUCCESS},  // exists as a parent
      {"Software\\Plovik\\Empty", ERROR_SUCCESS},
      {"Software\\" SOFT_CP932, ERROR_SUCCESS},
      {"Software\\Plovik\\Missing", ERROR_FILE_NOT_FOUND},
      {"Software\\Plovik\\Gam", ERROR_FILE_NOT_FOUND},
      {"Software\\\x83", ERROR_FILE_NOT_FOUND},  // ソ cut at its trail byte 0x5C
      {"Software\\Removed", ERROR_FILE_NOT_FOUND},
      {"Software\\Removed\\Child", ERROR_FILE_NOT_FOUND},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    // Starts non-null, so a failed open is seen to write nullptr rather than leave the handle as
    // it was.
    HKEY key = reinterpret_cast<HKEY>(1);
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, c.path, 0, KEY_READ, &key), c.status);
    if (c.status == ERROR_SUCCESS) {
      EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    } else {
      EXPECT_EQ(key, nullptr);
    }
  }
}

// Which names are one name, and where a key's path ends: a double-byte
// character is never split, nor its trail byte taken for a letter or a '\'.
TEST(RegistryNames, OneNameAndTheKeysBelowIt) {
  using platform::EqualNoCase;
  using linux_program::IsAtOrBelow;
  // Only ASCII letters fold: the same path in two letter cases names one key.
  EXPECT_TRUE(EqualNoCase("Software\\PLOVIK", "software\\plovik"));
  // 0x41 and 0x61 differ only as ASCII letters do, but here they are trail bytes, so no case
  // folding may apply to them.
  EXPECT_FALSE(EqualNoCase("\x83\x41", "\x83\x61")) << "ア and ャ differ in a trail byte";
  // A trailing space is part of the name, not trimmed.
  EXPECT_FALSE(EqualNoCase("Game", "Game "));
  struct Case {
    const char* path;
    const char* key;
    // The key must match a whole leading run of the path's components. "Software\\Plov" fails on
    // Game's path because the match ends inside "Plovik". An empty key holds every path.
    bool below;
  } cases[] = {
      {"Software\\Plovik\\Game", "software\\PLOVIK", true},
      {"Software\\Plovik", "Software\\Plovik", true},
      {"Software", "", true},
      {"Software\\Plovik\\Game", "Software\\Plov", false},
      {"Software", "Software\\Plovik", false},
      // ソ is 83 5C: a key ending in its lead byte alone holds nothing of it.
      {"Software\\" SOFT_CP932, "Software\\\x83", false},
      {"Software\\\x83\x5C\\Sub", "Software\\\x83\x5C", true},
  };
  // The last case passes because the 0x5C inside ソ is no separator; only the '\' that follows it
  // ends the component.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " under " + c.key);
    EXPECT_EQ(IsAtOrBelow(c.path, c.key), c.below);
  }
}

TEST_F(RegistryTest, QueriesValuesOfEveryKind) {
  UseFile(kExport);
  struct Case {
    const char* key;
    const char* name;
    LSTATUS status;
    DWORD type;
    std::string data;
  };
  // The sizes count the terminator: the default value "C:\\Games\\Plovik" has 15 characters, so 16
  // bytes. A null name and "" both ask for the @ value. The dword 0x0a comes back as 4
  // little-endian bytes. The hex line ending in '\' continues onto the next line, giving 5 bytes.
  // "Empty" has a key but no default value.
  const Case cases[] = {
      {"Software\\Plovik\\Game", nullptr, ERROR_SUCCESS, REG_SZ, {"C:\\Games\\Plovik", 16}},
      {"Software\\Plovik\\Game", "", ERROR_SUCCESS, REG_SZ, {"C:\\Games\\Plovik", 16}},
      {"Software\\Plovik\\Game", "dll", ERROR_SUCCESS, REG_SZ, {"plovik.dll", 11}},
      {"Software\\Plovik\\Game", "Version", ERROR_SUCCESS, REG_DWORD, {"\x0a\0\0\0", 4}},
      {"Software\\Plovik\\Game", "Blob", ERROR_SUCCESS, REG_BINARY, "\x01\x02\x03\x04\xff"},
      {"Software\\Plovik\\Game", "Expand", ERROR_SUCCESS, REG_EXPAND_SZ, {"%A%", 4}},
      {"Software\\Plovik\\Game", "Quote", ERROR_SUCCESS, REG_SZ, {"said again", 11}},
      {"Software\\Plovik\\Game", "Gone", ERROR_FILE_NOT_FOUND, 0, ""},
      {"Software\\Plovik\\Game", "Early", ERROR_FILE_NOT_FOUND, 0, ""},
      {"Software\\Plovik\\Game", "Other", ERROR_FILE_NOT_FOUND, 0, ""},
      {"Software\\Plovik\\Empty", nullptr, ERROR_FILE_NOT_FOUND, 0, ""},
      {"Software\\" SOFT_CP932, "NAME", ERROR_SUCCESS, REG_SZ, {VALUE_CP932, 3}},
  };
  for (const auto& c : cases) {
    // c.name may be null (the default value), which cannot be streamed as a C string.
    SCOPED_TRACE(::testing::Message() << c.key << " / " << (c.name ? c.name : "(null)"));
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, c.key, 0, KEY_READ, &key), ERROR_SUCCESS);
    BYTE buffer[64];
    // 0xAA marks bytes the call never wrote, checked at the failure branch.
    std::memset(buffer, 0xAA, sizeof buffer);
    // 0xDEAD and the full size are sentinels: a failing query must leave both as they were.
    DWORD type = 0xDEAD, size = sizeof buffer;
    EXPECT_EQ(RegQueryValueExA(key, c.name, nullptr, &type, buffer, &size), c.status);
    if (c.status == ERROR_SUCCESS) {
      EXPECT_EQ(type, c.type);
      // Compares size bytes, not a C string, so the terminator and the embedded zeros of the dword
      // are checked too.
      EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), size), c.data);
    } else {
      EXPECT_EQ(type, 0xDEADu);
      EXPECT_EQ(size, sizeof buffer);
      // A miss writes nothing, not even the first byte.
      EXPECT_EQ(buffer[0], 0xAA) << "buffer untouched";
    }
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
  }
}

TEST_F(RegistryTest, SmallBufferGetsMoreDataAndStaysUntouched) {
  UseFile(kExport);
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Plovik\\Game", 0, KEY_READ, &key),
            ERROR_SUCCESS);
  struct Case {
    DWORD given;
    LSTATUS status;
  };
  // "plovik.dll" needs 11 bytes with its terminator: any size below 11 gets ERROR_MORE_DATA, and
  // 11 or more succeeds.
  const Case cases[] = {{0, ERROR_MORE_DATA},
                        {4, ERROR_MORE_DATA},
                        {10, ERROR_MORE_DATA},
                        {11, ERROR_SUCCESS},
                        {12, ERROR_SUCCESS}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.given);
    BYTE buffer[16];
    std::memset(buffer, 0xAA, sizeof buffer);
    DWORD size = c.given;
    EXPECT_EQ(RegQueryValueExA(key, "Dll", nullptr, nullptr, buffer, &size), c.status);
    // In both outcomes the call reports 11: the size needed on ERROR_MORE_DATA, the size copied on
    // success.
    EXPECT_EQ(size, 11u) << "the size needed, or copied";
    // On ERROR_MORE_DATA no byte is written; on success every byte from index 11 on must still
    // hold 0xAA.
    const size_t written = c.status == ERROR_SUCCESS ? 11 : 0;
    for (size_t i = written; i < sizeof buffer; ++i) ASSERT_EQ(buffer[i], 0xAA) << i;
    if (written) {
      EXPECT_STREQ(reinterpret_cast<char*>(buffer), "plovik.dll");
    }
  }
  DWORD size = 0, type = 0;
  // A null data pointer with a size asks only for the size and type, and succeeds.
  EXPECT_EQ(RegQueryValueExA(key, "Dll", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(size, 11u) << "size query without a buffer";
  EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
  BYTE byte;
  // Data without a size pointer cannot be bounded, so the call refuses it.
  EXPECT_EQ(RegQueryValueExA(key, "Dll", nullptr, nullptr, &byte, nullptr),
            ERROR_INVALID_PARAMETER);
  EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
}

TEST_F(RegistryTest, MissingFileOrVariableMeansNoKeys) {
  {
    // Without the variable there is no file to read, so the layer is handed no keys.
    ScopedEnv unset("PLOVIK_REGISTRY", nullptr);
    Reload();
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Plovik\\Game", 0, KEY_READ, &key),
              ERROR_FILE_NOT_FOUND);
  }
  // The variable is back, but user.reg was never written in this test, so there are still no keys.
  Reload();
  HKEY key = nullptr;
  EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Plovik\\Game", 0, KEY_READ, &key),
            ERROR_FILE_NOT_FOUND);
  // Only the REGEDIT4 header and the version 5 header are accepted
  // (ReadsEveryEncodingRegeditWrites); this one makes the file unreadable as an export, though the
  // key line is well formed.
  UseFile("REGEDIT5\r\n[HKEY_CURRENT_USER\\Software\\Plovik\\Game]\r\n");
  EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Plovik\\Game", 0, KEY_READ, &key),
            ERROR_FILE_NOT_FOUND)
      << "not an export file";
}

// The layer keeps the keys it was handed: a file changed or gone after the
// handover changes nothing, and a key opened before a new handover keeps
// the values it was opened with.
TEST_F(RegistryTest, TheLayerKeepsWhatItWasHanded) {
  UseFile(kExport);
  HKEY before = nullptr, after = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Plovik\\Game", 0, KEY_READ, &before),
            ERROR_SUCCESS);
  // The file changes but nothing is handed over, so the open below still sees the first file's
  // keys.
  WriteHostFile(
      dir_.HostPath("user.reg"),
      "REGEDIT4\r\n[HKEY_CURRENT_USER\\Software\\Plovik\\Game]\r\n\"Dll\"=\"v2.dll\"\r\n");
  char buffer[16];
  DWORD size = sizeof buffer;
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Plovik\\Game", 0, KEY_READ, &after),
            ERROR_SUCCESS);
  EXPECT_EQ(
      RegQueryValueExA(after, "Dll", nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), &size),
      ERROR_SUCCESS);
  EXPECT_STREQ(buffer, "plovik.dll") << "the file changed after the handover";
  EXPECT_EQ(RegCloseKey(after), ERROR_SUCCESS);
  // This hands over the rewritten file. The handle opened before it must still answer from the
  // keys it was opened with.
  Reload();
  size = sizeof buffer;
  EXPECT_EQ(
      RegQueryValueExA(before, "Dll", nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), &size),
      ERROR_SUCCESS);
  EXPECT_STREQ(buffer, "plovik.dll") << "an open key keeps its values";
  EXPECT_EQ(RegCloseKey(before), ERROR_SUCCESS);
  // A key opened after the new handover sees "v2.dll".
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Plovik\\Game", 0, KEY_READ, &after),
            ERROR_SUCCESS);
  size = sizeof buffer;
  EXPECT_EQ(
      RegQueryValueExA(after, "Dll", nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), &size),
      ERROR_SUCCESS);
  EXPECT_STREQ(buffer, "v2.dll") << "handed over again";
  EXPECT_EQ(RegCloseKey(after), ERROR_SUCCESS);
}

// Yields bare UTF-16LE units; callers prepend the "\xFF\xFE" mark themselves where a file needs
// one.
std::string Utf8ToUtf16Le(const std::string& in) {
  iconv_t cd = iconv_open("UTF-16LE", "UTF-8");
  // Each UTF-8 byte gives at most two output bytes (a 4-byte sequence becomes a surrogate pair of
  // 4 bytes), so four times the input size always has room.
  std::string out(in.size() * 4, '\0');
  // The cast is needed because iconv takes a non-const char** for its input.
  char* src = const_cast<char*>(in.data());
  char* dst = &out[0];
  size_t srcLeft = in.size(), dstLeft = out.size();
  EXPECT_NE(iconv(cd, &src, &srcLeft, &dst, &dstLeft), static_cast<size_t>(-1));
  iconv_close(cd);
  // Trims the room iconv left unused, leaving just the converted bytes.
  out.resize(out.size() - dstLeft);
  return out;
}

TEST_F(RegistryTest, ReadsEveryEncodingRegeditWrites) {
  // These literals are UTF-8 in the source. Each case below opens the key by its code page 932
  // name, so the reader converts every encoding to code page 932.
  const std::string utf8 =
      "[HKEY_CURRENT_USER\\Software\\ソフト]\r\n"
      "\"Name\"=\"値\"\r\n"
      "\"Path\"=hex(2):25,00,41,00,25,00,00,00\r\n";
  struct Case {
    const char* label;
    std::string bytes;
    std::string path;  // REG_EXPAND_SZ as the ANSI API returns it
  };
  // In REGEDIT4, hex(2) bytes come back raw, 8 bytes with their zeros. In version 5 they are
  // UTF-16 and come back converted to ANSI, "%A%" plus a terminator, 4 bytes.
  const Case cases[] = {
      {"REGEDIT4 in UTF-8", "REGEDIT4\r\n" + utf8, {"%\0A\0%\0\0\0", 8}},
      {"version 5 in UTF-8 with BOM",
       "\xEF\xBB\xBFWindows Registry Editor Version 5.00\r\n" + utf8,
       {"%A%\0", 4}},
      {"version 5 in UTF-16LE",
       "\xFF\xFE" + Utf8ToUtf16Le("Windows Registry Editor Version 5.00\r\n" + utf8),
       {"%A%\0", 4}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    UseFile(c.bytes);
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\" SOFT_CP932, 0, KEY_READ, &key),
              ERROR_SUCCESS);
    char buffer[16];
    DWORD size = sizeof buffer;
    EXPECT_EQ(
        RegQueryValueExA(key, "Name", nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), &size),
        ERROR_SUCCESS);
    // 値 is 2 bytes in code page 932, plus the terminator, for 3.
    EXPECT_EQ(std::string(buffer, size), std::string(VALUE_CP932, 3));
    size = sizeof buffer;
    DWORD type = 0;
    EXPECT_EQ(RegQueryValueExA(key, "Path", nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size),
              ERROR_SUCCESS);
    EXPECT_EQ(type, static_cast<DWORD>(REG_EXPAND_SZ));
    EXPECT_EQ(std::string(buffer, size), c.path);
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
  }
}

// A full export nearly always holds text that code page 932 cannot write.
// It reads as the ANSI functions show it, '?' for each such character; the
// start-up check refuses it only in a value the program reads, naming the
// line.
TEST_F(RegistryTest, TextOutsideCodePage932IsRefusedOnlyWhereNeeded) {
  // A version 5 file in UTF-16: é and the emoji have no code page 932 form, while ソフト and 値 do.
  UseFile("\xFF\xFE" + Utf8ToUtf16Le("Windows Registry Editor Version 5.00\r\n"
                                     "[HKEY_CURRENT_USER\\Software\\Café]\r\n"
                                     "\"Name\"=\"Café 😀\"\r\n"
                                     "[HKEY_CURRENT_USER\\Software\\"
                                     "ソフト"
                                     "]\r\n"
                                     "\"Name\"=\"値\"\r\n"
                                     "\"Wide\"=hex(2):e9,00,00,00\r\n"));
  // Points drive C at the scratch directory for the start-up checks below, as the other checks in
  // this file do.
  ScopedEnv driveC("PLOVIK_DRIVE_C", dir_.HostPath().c_str());
  HKEY key = nullptr;
  // é reads as '?', so the key is opened by that name.
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Caf?", 0, KEY_READ, &key), ERROR_SUCCESS);
  char buffer[16];
  DWORD size = sizeof buffer;
  EXPECT_EQ(RegQueryValueExA(key, "Name", nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), &size),
            ERROR_SUCCESS);
  // "Café 😀" becomes "Caf? ?" plus the terminator, 7 bytes: the emoji, two UTF-16 units, gives a
  // single '?'.
  EXPECT_EQ(std::string(buffer, size), std::string("Caf? ?", 7));
  EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);

  struct Case {
    linux_program::NeededValue needed;
    const char* problem;  // null: usable
  };
  // Every problem starts with the variable's name and the file's path; the cases below give the
  // rest.
  const std::string file = "PLOVIK_REGISTRY: " + dir_.HostPath("user.reg").string() + ": ";
  const Case cases[] = {
      {{"Software\\" SOFT_CP932, "Name"}, nullptr},
      {{"Software\\" SOFT_CP932, "Missing"}, nullptr},
      {{"Software\\Caf?", "name"},
       "line 3: the value \"Name\" holds text that code page 932 cannot write"},
      {{"software\\" SOFT_CP932, "Wide"},
       "line 6: the value \"Wide\" holds text that code page 932 cannot write"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.needed.name);
    std::string problem;
    // The check is usable exactly when it reports no problem.
    EXPECT_EQ(Check(&c.needed, 1, &problem), c.problem == nullptr);
    EXPECT_EQ(problem, c.problem ? file + c.problem : "");
  }
}

// The program reads the registry once, at start-up: a pipe can be read only
// once, and a run must not see the file change under it.
// A lone surrogate or a stray byte is replaced where it stands, as Wine's
// regedit reads it; only a value the program reads must be whole, and then
// the problem names its line.
TEST_F(RegistryTest, BytesThatDoNotDecodeMatterOnlyInTheValuesRead) {
  ScopedEnv driveC("PLOVIK_DRIVE_C", dir_.HostPath().c_str());
  const std::string v5 = "Windows Registry Editor Version 5.00\r\n";
  const std::string key = "[HKEY_CURRENT_USER\\Software\\Plovik\\Game]\r\n";
  const std::string game = key + "\"Dll\"=\"plovik.dll\"\r\n";
  const std::string other = "[HKEY_CURRENT_USER\\Software\\Other]\r\n";
  // The two bytes of one UTF-16LE unit, spliced between converted text so the file holds a unit
  // that cannot stand alone.
  const std::string loneHigh("\x3D\xD8", 2);  // U+D83D without its pair
  const auto utf16 = [](const std::string& utf8) { return Utf8ToUtf16Le(utf8); };
  const char* kNoText =
      "line 3: the value \"Dll\" holds bytes that are no text (a lone UTF-16 surrogate or a "
      "stray byte)";
  struct Case {
    const char* label;
    std::string bytes;
    std::string dll;      // the value as the ANSI API returns it
    const char* problem;  // null: usable
  };
  // Decoding faults outside the Dll value, or in a key's name, or an odd final byte in UTF-16,
  // leave the file usable. In the value read, the fault becomes '?' and the check refuses:
  // "plovik?.dll" is 11 characters with the '?', 12 bytes. In the code page 932 case, 6 bytes of
  // ソフト + '?' + ".dll" + terminator = 12. The overlong case makes the file code page 932, so its
  // bytes pass through unchanged and nothing is refused.
  const Case cases[] = {
      {"UTF-16, lone surrogate elsewhere",
       "\xFF\xFE" + utf16(v5 + other + "\"x\"=\"a") + loneHigh + utf16("\"\r\n" + game),
       {"plovik.dll", 11},
       nullptr},
      {"UTF-16, lone surrogate in a key name elsewhere",
       "\xFF\xFE" + utf16(v5 + "[HKEY_CURRENT_USER\\Software\\") + loneHigh + utf16("]\r\n" + game),
       {"plovik.dll", 11},
       nullptr},
      {"UTF-16, odd last byte",
       "\xFF\xFE" + utf16(v5 + game) + "\x0A",
       {"plovik.dll", 11},
       nullptr},
      {"UTF-16, lone surrogate in the value read",
       "\xFF\xFE" + utf16(v5 + key + "\"Dll\"=\"plovik") + loneHigh + utf16(".dll\"\r\n"),
       {"plovik?.dll", 12},
       kNoText},
      {"UTF-16, lone surrogate in hex(2) data read",
       "\xFF\xFE" + utf16(v5 + key + "\"Dll\"=hex(2):70,00,00,d8,00,00\r\n"),
       {"p?", 3},
       kNoText},
      {"UTF-8 with BOM, stray byte elsewhere",
       "\xEF\xBB\xBF" + v5 + other + "\"x\"=\"a\xFF\"\r\n" + game,
       {"plovik.dll", 11},
       nullptr},
      {"UTF-8 with BOM, stray byte in the value read",
       "\xEF\xBB\xBF" + v5 + key + "\"Dll\"=\"plovik\xFF.dll\"\r\n",
       {"plovik?.dll", 12},
       kNoText},
      {"code page 932, stray byte elsewhere",
       "REGEDIT4\r\n[HKEY_CURRENT_USER\\Software\\" SOFT_CP932 "]\r\n\"x\"=\"\xFF\"\r\n" + game,
       {"plovik.dll", 11},
       nullptr},
      {"code page 932, stray byte in the value read",
       "REGEDIT4\r\n" + key + "\"Dll\"=\"" SOFT_CP932 "\xFF.dll\"\r\n",
       {SOFT_CP932 "?.dll", 12},
       kNoText},
      // C0 B2 would be '2' written overlong: no UTF-8, so the file is code
      // page 932, where it is ﾀｲ.
      {"overlong UTF-8",
       "REGEDIT4\r\n" + key + "\"Dll\"=\"\xC0\xB2.dll\"\r\n",
       {"\xC0\xB2.dll", 7},
       nullptr},
  };
  const std::string file = "PLOVIK_REGISTRY: " + dir_.HostPath("user.reg").string() + ": ";
  const linux_program::NeededValue needed = {"Software\\Plovik\\Game", "Dll"};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    UseFile(c.bytes);
    std::string problem;
    // The check and the handed keys are examined in turn: a refused file still gives the replaced
    // value below.
    EXPECT_EQ(Check(&needed, 1, &problem), c.problem == nullptr);
    EXPECT_EQ(problem, c.problem ? file + c.problem : "");
    HKEY handle = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Plovik\\Game", 0, KEY_READ, &handle),
              ERROR_SUCCESS);
    char buffer[32];
    DWORD size = sizeof buffer;
    EXPECT_EQ(
        RegQueryValueExA(handle, "Dll", nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), &size),
        ERROR_SUCCESS);
    EXPECT_EQ(std::string(buffer, size), c.dll);
    EXPECT_EQ(RegCloseKey(handle), ERROR_SUCCESS);
  }
}

// The setup is made once from what the start-up check read: a file
// changed between the check and the handover is not read again.
TEST_F(RegistryTest, TheLayerIsHandedWhatTheCheckRead) {
  // Written directly, not through UseFile, so the layer has been handed nothing from it yet.
  WriteHostFile(dir_.HostPath("user.reg"), kExport);
  ScopedEnv driveC("PLOVIK_DRIVE_C", dir_.HostPath().c_str());
  Configuration config;
  std::string problem;
  // An empty key list reads every key, and with no needed values the check only has to read the
  // file.
  ASSERT_TRUE(linux_program::CheckHostSetup(linux_program_test::StartedWith(), {}, nullptr, 0,
                                            &config, &problem))
      << problem;
  // Both the file and drive C change after the check. The handover at the install below must
  // reflect neither.
  WriteHostFile(
      dir_.HostPath("user.reg"),
      "REGEDIT4\r\n[HKEY_CURRENT_USER\\Software\\Plovik\\Game]\r\n\"Dll\"=\"v2.dll\"\r\n");
  ScratchDir elsewhere;
  ScopedEnv movedC("PLOVIK_DRIVE_C", elsewhere.HostPath().c_str());
  // The setup comes from config alone, so it carries the keys the check read and the drive C it
  // saw.
  platform::InstallSetup(LayerSetup(config));
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Plovik\\Game", 0, KEY_READ, &key),
            ERROR_SUCCESS);
  char buffer[16];
  DWORD size = sizeof buffer;
  EXPECT_EQ(RegQueryValueExA(key, "Dll", nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), &size),
            ERROR_SUCCESS);
  EXPECT_STREQ(buffer, "plovik.dll");
  EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
  EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Plovik\\Empty", 0, KEY_READ, &key),
            ERROR_SUCCESS);
  EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
  // Drive C: is where it was when checked.
  const HANDLE file =
      CreateFileA("C:\\here.txt", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  EXPECT_EQ(CloseHandle(file), TRUE);
  EXPECT_TRUE(HostExists(dir_.HostPath("here.txt")));
  EXPECT_FALSE(HostExists(elsewhere.HostPath("here.txt")));
  // Installs the test setup again, replacing the one built from config, so the teardown runs
  // against it.
  testing_support::InstallTestSetup();
}

// The program reads its own key alone: of the file only that key is kept,
// with its values, and the keys above it; a key below it shows only that it
// exists. A key not kept still has its values read, as they may take lines.
TEST_F(RegistryTest, ReadingOnlyTheProgramsKey) {
  // Only this key is kept: the keys above it can be opened, but its siblings and children cannot.
  keysRead_ = {"Software\\Plovik\\Game"};
  // The other file format: LF line ends, doubled backslashes, a number after each key, and no
  // HKEY_CURRENT_USER prefix. GAME in another letter case is still the kept key.
  const std::string wine =
      "WINE REGISTRY Version 2\n[Software\\\\Plovik\\\\Other] 1\n\"Dll\"=\"other.dll\"\n"
      "[software\\\\plovik\\\\GAME] 1\n\"Dll\"=\"plovik.dll\"\n"
      "[Software\\\\Plovik\\\\Game\\\\Sub] 1\n\"Dll\"=\"sub.dll\"\n";
  // substr(0, size - 3) drops "]\r\n", so appending "\\Sub]\r\n" names a child of this key.
  const std::string game = "[HKEY_CURRENT_USER\\Software\\Plovik\\Game]\r\n";
  struct Case {
    const char* label;
    std::string bytes;
    const char* path;
    LSTATUS status;
    const char* dll;  // null: no such value
  };
  const Case cases[] = {
      {"export: the key", kExport, "Software\\Plovik\\Game", ERROR_SUCCESS, "plovik.dll"},
      {"export: above it", kExport, "Software\\Plovik", ERROR_SUCCESS, nullptr},
      {"export: beside it", kExport, "Software\\Plovik\\Empty", ERROR_FILE_NOT_FOUND, nullptr},
      {"export: elsewhere", kExport, "Software\\" SOFT_CP932, ERROR_FILE_NOT_FOUND, nullptr},
      {"export: removed above it", kExport + std::string("[-HKEY_CURRENT_USER\\Software]\r\n"),
       "Software\\Plovik\\Game", ERROR_FILE_NOT_FOUND, nullptr},
      {"export: only a key below it",
       "REGEDIT4\r\n" + game.substr(0, game.size() - 3) + "\\Sub]\r\n\"Dll\"=\"sub.dll\"\r\n",
       "Software\\Plovik\\Game", ERROR_SUCCESS, nullptr},
      {"export: a key below it", "REGEDIT4\r\n" + game.substr(0, game.size() - 3) + "\\Sub]\r\n",
       "Software\\Plovik\\Game\\Sub", ERROR_FILE_NOT_FOUND, nullptr},
      // U+010A is the bytes 0A 01, U+0A0A 0A 0A: no end of line in UTF-16.
      {"UTF-16 export: units holding the byte 0A",
       "\xFF\xFE" + Utf8ToUtf16Le("Windows Registry Editor Version 5.00\r\n" + game +
                                  "\"Dll\"=\"plovik\xC4\x8A\xE0\xA8\x8A.dll\"\r\n"),
       "Software\\Plovik\\Game", ERROR_SUCCESS, "plovik??.dll"},
      {"export: a value of a key not kept takes the next line",
       "REGEDIT4\r\n[HKEY_CURRENT_USER\\Other]\r\n\"Blob\"=hex:01,\\\r\n" + game +
           "\"Dll\"=\"plovik.dll\"\r\n",
       "Software\\Plovik\\Game", ERROR_FILE_NOT_FOUND, nullptr},
      {"Wine: the key, in another letter case", wine, "Software\\Plovik\\Game", ERROR_SUCCESS,
       "plovik.dll"},
      {"Wine: a key below it", wine, "Software\\Plovik\\Game\\Sub", ERROR_FILE_NOT_FOUND, nullptr},
      {"Wine: beside it", wine, "Software\\Plovik\\Other", ERROR_FILE_NOT_FOUND, nullptr},
      {"Wine: a value of a key not kept takes the next line",
       "WINE REGISTRY Version 2\n[Other] 1\n\"Blob\"=hex:01,\\\n"
       "[Software\\\\Plovik\\\\Game] 1\n\"Dll\"=\"plovik.dll\"\n",
       "Software\\Plovik\\Game", ERROR_FILE_NOT_FOUND, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    UseFile(c.bytes);
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, c.path, 0, KEY_READ, &key), c.status);
    // There is nothing to query when the open is expected to fail.
    if (c.status != ERROR_SUCCESS) continue;
    // Zeroed so that EXPECT_STREQ always finds a terminator.
    char buffer[32] = {};
    DWORD size = sizeof buffer;
    EXPECT_EQ(
        RegQueryValueExA(key, "Dll", nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), &size),
        c.dll ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND);
    if (c.dll) EXPECT_STREQ(buffer, c.dll);
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
  }
}

TEST_F(RegistryTest, KeysOpenRelativeToOpenKeysAndCloseOnce) {
  UseFile(kExport);
  // Counts live handles, so the test can check that each open adds exactly one and each close
  // removes it.
  const int before = seam::LiveHandles();
  HKEY parent = nullptr, child = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Plovik", 0, KEY_READ, &parent),
            ERROR_SUCCESS);
  EXPECT_EQ(seam::LiveHandles(), before + 1);
  // A path relative to an open key resolves below it: Plovik plus Game.
  ASSERT_EQ(RegOpenKeyExA(parent, "Game", 0, KEY_READ, &child), ERROR_SUCCESS);
  DWORD version = 0, size = sizeof version;
  EXPECT_EQ(RegQueryValueExA(child, "Version", nullptr, nullptr, reinterpret_cast<BYTE*>(&version),
                             &size),
            ERROR_SUCCESS);
  // dword:0000000a reads as 10.
  EXPECT_EQ(version, 10u);
  EXPECT_EQ(RegCloseKey(child), ERROR_SUCCESS);
  EXPECT_EQ(RegCloseKey(parent), ERROR_SUCCESS);
  // A second close of the same handle is refused, not counted twice.
  EXPECT_EQ(RegCloseKey(parent), ERROR_INVALID_HANDLE);
  // Both opens have been closed once, bringing the count back to where it started.
  EXPECT_EQ(seam::LiveHandles(), before);

  HKEY key = nullptr;
  // A closed handle can neither be opened under nor queried.
  EXPECT_EQ(RegOpenKeyExA(parent, "Game", 0, KEY_READ, &key), ERROR_INVALID_HANDLE);
  EXPECT_EQ(RegQueryValueExA(parent, "Dll", nullptr, nullptr, nullptr, nullptr),
            ERROR_INVALID_HANDLE);
  // With nowhere to store the handle, the open is refused as a bad parameter.
  EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software", 0, KEY_READ, nullptr),
            ERROR_INVALID_PARAMETER);
}

}  // namespace
}  // namespace platform_test
