// The launchers' records: the prefix each names, in the forms the launchers
// write, and malformed records refused with a reason.
#include "linux_program/search/launcher_records.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using linux_program::BottlesCustomPath;
using linux_program::HeroicWinePrefixes;
using linux_program::LutrisGamePrefix;

// One record text and what reading it must give: when ok is true, expected is the path the reader
// writes out, and when false, the problem it reports.
struct Case {
  const char* text;
  bool ok;
  const char* expected;  // the path, or the problem
};

// Only a prefix inside the "game" mapping counts. One under "system", a YAML null (~), or no
// "game" at all still succeeds, with an empty prefix, while the quoted '~' stays the literal text
// "~".
TEST(LauncherRecords, LutrisGamePrefix) {
  const Case cases[] = {
      {"game:\n  exe: /g/drive_c/x.exe\n  prefix: /home/me/Games/plovik\n"
       "system: {}\nwine:\n  version: lutris-7\n",
       true, "/home/me/Games/plovik"},
      {"game: {prefix: \"~/Games/quoted\"}\n", true, "~/Games/quoted"},
      {"game:\n  exe: /usr/bin/x\nsystem:\n  prefix: /not/the/game/one\n", true, ""},
      {"game:\n  prefix: ~\n", true, ""},
      {"game:\n  prefix: '~'\n", true, "~"},
      {"wine: {}\n", true, ""},
      {"game:\n  prefix: [a, b]\n", false, "\"prefix\" is no text"},
      {"game:\n  prefix: \"/unterminated\n", false, "line 3: found unexpected end of stream"},
      {"game: [\n", false, "line 2: did not find expected node content"},
      {"- a list\n", false, "holds no mapping"},
      {"", false, "is empty"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // The "stale" start makes the cases that expect "" prove that a successful read clears the
    // prefix rather than leaving it as it was.
    std::string prefix = "stale", problem;
    // ASSERT stops this case when success or failure is wrong, so the wrong output is never
    // compared; the problem is printed to help diagnose it.
    ASSERT_EQ(c.ok, LutrisGamePrefix(c.text, &prefix, &problem)) << problem;
    EXPECT_EQ(c.expected, c.ok ? prefix : problem);
  }
}

// A missing key and an empty string both succeed with an empty path; only a value that is not
// text, or YAML that does not parse, is refused.
TEST(LauncherRecords, BottlesCustomPath) {
  const Case cases[] = {
      {"custom_bottles_path: /mnt/bottles\n", true, "/mnt/bottles"},
      {"notes: {}\n", true, ""},
      {"custom_bottles_path: ''\n", true, ""},
      {"custom_bottles_path: {a: 1}\n", false, "\"custom_bottles_path\" is no text"},
      {"custom_bottles_path: : :\n", false,
       "line 1: mapping values are not allowed in this context"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::string path = "stale", problem;
    ASSERT_EQ(c.ok, BottlesCustomPath(c.text, &path, &problem)) << problem;
    EXPECT_EQ(c.expected, c.ok ? path : problem);
  }
}

// Every top-level entry's winePrefix is collected. Entries without one, entries with an empty one,
// and non-object members such as "version" are passed over without an error.
TEST(LauncherRecords, HeroicWinePrefixes) {
  std::vector<std::string> prefixes;
  std::string problem;
  ASSERT_TRUE(HeroicWinePrefixes(
      R"({"version": "v0", "explicit": true,
          "Plovik": {"winePrefix": "/home/me/Games/Heroic/Prefixes/default/Plovik",
                     "wineVersion": {"bin": "/usr/bin/wine", "name": "Wine", "type": "wine"}},
          "Native": {"autoSyncSaves": false},
          "Empty": {"winePrefix": ""},
          "Other": {"winePrefix": "~/Other"}})",
      &prefixes, &problem))
      << problem;
  // Sorting keeps the check independent of the order in which the object's entries come back.
  std::sort(prefixes.begin(), prefixes.end());
  EXPECT_EQ((std::vector<std::string>{"/home/me/Games/Heroic/Prefixes/default/Plovik", "~/Other"}),
            prefixes);
  // Truncated text and empty text both give "is no JSON". Only the problem is checked here, not
  // the prefixes.
  const Case refused[] = {
      {"{\"Plovik\": {\"winePrefix\": \"/x\"", false, "is no JSON"},
      {"[\"/x\"]", false, "holds no object"},
      {"{\"Plovik\": {\"winePrefix\": 7}}", false, "\"winePrefix\" of \"Plovik\" is no text"},
      {"", false, "is no JSON"},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.text);
    EXPECT_FALSE(HeroicWinePrefixes(c.text, &prefixes, &problem));
    EXPECT_EQ(c.expected, problem);
  }
}

// Nesting: a record of the launchers' own depth is read; one nested deeper
// than 64 levels, however deep, is refused at once, with the line where it
// goes too deep.
TEST(LauncherRecords, DeepNestingIsRefused) {
  // Builds levels opens followed by as many closes, e.g. nested("[", "]", 2) gives "[[]]".
  const auto nested = [](const char* open, const char* close, int levels) {
    std::string text;
    for (int i = 0; i < levels; ++i) text += open;
    for (int i = 0; i < levels; ++i) text += close;
    return text;
  };
  std::string prefix, problem;
  // The root mapping and 63 levels in it.
  EXPECT_TRUE(LutrisGamePrefix("other: " + nested("[", "]", 63) + "\ngame: {prefix: /p}\n", &prefix,
                               &problem))
      << problem;
  EXPECT_EQ("/p", prefix);
  // 64 brackets under the root mapping make 65 levels. The unclosed texts, a million brackets and
  // 500000 braces, must fail at the line where the limit is crossed.
  const std::pair<std::string, std::string> refused[] = {
      {"other: " + nested("[", "]", 64) + "\ngame: {prefix: /p}\n",
       "line 1: nested deeper than 64 levels"},
      {"game: " + std::string(1000000, '['), "line 1: nested deeper than 64 levels"},
      {"a: 1\ngame:\n  " + std::string(500000, '{') + "\n", "line 3: nested deeper than 64 levels"},
  };
  for (const auto& [text, why] : refused) {
    SCOPED_TRACE(text.substr(0, 80));
    EXPECT_FALSE(LutrisGamePrefix(text, &prefix, &problem));
    EXPECT_EQ(why, problem);
    // The Bottles reader must refuse the same texts with the same words.
    EXPECT_FALSE(BottlesCustomPath(text, &prefix, &problem));
    EXPECT_EQ(why, problem);
  }
  std::vector<std::string> prefixes;
  // The root object, "g" and 62 arrays make exactly 64 levels, so this is accepted; the 63 arrays
  // below make 65.
  EXPECT_TRUE(
      HeroicWinePrefixes("{\"g\": {\"winePrefix\": \"/p\", \"x\": " + nested("[", "]", 62) + "}}",
                         &prefixes, &problem))
      << problem;
  EXPECT_EQ(std::vector<std::string>{"/p"}, prefixes);
  for (const std::string& text :
       {"{\"g\": {\"winePrefix\": \"/p\", \"x\": " + nested("[", "]", 63) + "}}",
        std::string(1000000, '['), nested("{\"a\": ", "}", 100000)}) {
    SCOPED_TRACE(text.substr(0, 80));
    EXPECT_FALSE(HeroicWinePrefixes(text, &prefixes, &problem));
    // The JSON reader's problem carries no line number.
    EXPECT_EQ("nested deeper than 64 levels", problem);
  }
}

}  // namespace
