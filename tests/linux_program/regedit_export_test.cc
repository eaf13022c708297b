// The regedit export reader on its own, without the layer: which encoding
// a file is read in, and keys removed by a file while it is read.
#include "linux_program/registry/regedit_export.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "linux_program/registry/registry_model.h"

namespace {

// ソフト and 値 in code page 932 and in UTF-8.
#define SOFT_CP932 "\x83\x5C\x83t\x83g"
#define VALUE_CP932 "\x92\x6C"
#define SOFT_UTF8 "\xE3\x82\xBD\xE3\x83\x95\xE3\x83\x88"
#define VALUE_UTF8 "\xE5\x80\xA4"

// Every key read, by its path, with its values' data by name.
using Keys = std::map<std::string, std::map<std::string, std::string>>;

Keys Read(const std::string& bytes) {
  linux_program::RegistryKeys keys;
  std::string problem;
  EXPECT_TRUE(linux_program::ParseRegeditExport(bytes, &keys, &problem));
  EXPECT_EQ(problem, "");
  Keys read;
  for (const linux_program::ReadKey& key : keys) {
    auto& values = read[key.path];
    for (const linux_program::ReadValue& value : key.values) values[value.name] = value.data;
  }
  return read;
}

std::string Sz(const std::string& text) { return text + '\0'; }

// A file in UTF-8 but for one stray byte is UTF-8: its Japanese reads as it
// was written, not as the code page 932 characters its bytes also make. A
// file in code page 932 stays so, though some of its bytes pair up as
// UTF-8 would.
TEST(RegeditExport, TheEncodingIsTheOneTheTextIsIn) {
  const std::string key = "[HKEY_CURRENT_USER\\Software\\";
  struct Case {
    const char* label;
    std::string bytes;
    Keys keys;
  };
  const Case cases[] = {
      // 0xB0 alone is ｰ in code page 932: that reading replaces nothing.
      {"UTF-8, a stray byte code page 932 reads",
       "REGEDIT4\r\n" + key + SOFT_UTF8 "]\r\n\"Name\"=\"" VALUE_UTF8 "\"\r\n\"Cut\"=\"a\xB0\"\r\n",
       {{"Software\\" SOFT_CP932, {{"Name", Sz(VALUE_CP932)}, {"Cut", Sz("a?")}}}}},
      {"UTF-8, a stray byte neither reads",
       "REGEDIT4\r\n" + key + SOFT_UTF8 "]\r\n\"Name\"=\"" VALUE_UTF8 "\"\r\n\"Cut\"=\"a\xFF\"\r\n",
       {{"Software\\" SOFT_CP932, {{"Name", Sz(VALUE_CP932)}, {"Cut", Sz("a?")}}}}},
      // ﾃｽﾄ is C3 BD C4: C3 BD reads as UTF-8's ý, C4 then starts nothing.
      {"code page 932, one pair UTF-8 would read",
       "REGEDIT4\r\n" + key + "Plovik]\r\n\"Name\"=\"\xC3\xBD\xC4\"\r\n",
       {{"Software\\Plovik", {{"Name", Sz("\xC3\xBD\xC4")}}}}},
      {"code page 932, Japanese",
       "REGEDIT4\r\n" + key + SOFT_CP932 "]\r\n\"Name\"=\"" VALUE_CP932 "\"\r\n",
       {{"Software\\" SOFT_CP932, {{"Name", Sz(VALUE_CP932)}}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(Read(c.bytes), c.keys);
  }
}

// A key the file removes goes with every key below it; the keys read after
// it are filed as any other, whichever key was read last.
TEST(RegeditExport, KeysReadAfterARemoval) {
  const std::string head = "REGEDIT4\r\n";
  const auto key = [](const std::string& path) { return "[HKEY_CURRENT_USER\\" + path + "]\r\n"; };
  const auto gone = [](const std::string& path) {
    return "[-HKEY_CURRENT_USER\\" + path + "]\r\n";
  };
  const std::string v1 = "\"v\"=\"1\"\r\n", v2 = "\"w\"=\"2\"\r\n";
  struct Case {
    const char* label;
    std::string bytes;
    Keys keys;
  };
  const Case cases[] = {
      {"the key read last, then one after it",
       head + key("A") + v1 + gone("A") + key("B") + v2,
       {{"B", {{"w", Sz("2")}}}}},
      {"the key read last, then one before it",
       head + key("B") + v1 + gone("B") + key("A") + v2,
       {{"A", {{"w", Sz("2")}}}}},
      {"the key read last, then itself again",
       head + key("A") + v1 + gone("A") + key("A") + v2,
       {{"A", {{"w", Sz("2")}}}}},
      {"a key below the one removed, read last",
       head + key("A\\Sub") + v1 + gone("a") + key("A\\Other") + v2,
       {{"A\\Other", {{"w", Sz("2")}}}}},
      {"another key, then the one read last again",
       head + key("B") + v1 + key("A") + v1 + gone("B") + key("A") + v2,
       {{"A", {{"v", Sz("1")}, {"w", Sz("2")}}}}},
      {"the whole hive",
       head + key("A") + v1 + "[-HKEY_CURRENT_USER]\r\n" + key("C") + v2,
       {{"C", {{"w", Sz("2")}}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(Read(c.bytes), c.keys);
  }
}

}  // namespace
