// Steam's libraryfolders.vdf: the libraries it lists, in the forms Steam
// has written, and the malformed files a reader must refuse.
#include "linux_program/search/steam_vdf.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using linux_program::SteamLibraryPaths;

// One text that must be accepted: a label for the trace, the vdf text, and the library paths
// expected, in the order they are listed.
struct Listed {
  const char* name;
  const char* text;
  std::vector<std::string> paths;
};

// Paths are compared as a whole vector, so both the order and the count must match. The case with
// empty paths and blocks without a path must still succeed, with an empty vector.
TEST(SteamVdf, ListsEveryLibrary) {
  const Listed cases[] = {
      {"current form, tabs and app lists",
       "\"libraryfolders\"\n{\n\t\"0\"\n\t{\n\t\t\"path\"\t\t\"/home/me/.local/share/Steam\"\n"
       "\t\t\"label\"\t\t\"\"\n\t\t\"apps\"\n\t\t{\n\t\t\t\"228980\"\t\t\"0\"\n\t\t}\n\t}\n"
       "\t\"1\"\n\t{\n\t\t\"path\"\t\t\"/mnt/games/SteamLibrary\"\n\t}\n}\n",
       {"/home/me/.local/share/Steam", "/mnt/games/SteamLibrary"}},
      {"older form: numbered keys with the path as value, other keys ignored",
       "\"LibraryFolders\"\n{\n\t\"TimeNextStatsReport\"\t\t\"1700000000\"\n"
       "\t\"1\"\t\t\"/mnt/old\"\n}\n",
       {"/mnt/old"}},
      {"keys in any letter case, CRLF, comments and a condition",
       "// written by hand\r\n\"LIBRARYFOLDERS\" {\r\n \"0\" { \"Path\" \"/a b\" [$LINUX] "
       "}\r\n}\r\n",
       {"/a b"}},
      {"escapes in quoted strings, bare words",
       "libraryfolders { 0 { path \"/x\\\\y \\\"q\\\"\" } 1 { path /bare } }",
       {"/x\\y \"q\"", "/bare"}},
      {"empty paths and blocks without a path list nothing",
       "\"libraryfolders\" { \"0\" { \"path\" \"\" } \"1\" { } \"2\" \"\" }",
       {}},
      {"another top-level key before it",
       "\"other\" { } \"libraryfolders\" { \"0\" { \"path\" \"/p\" } }",
       {"/p"}},
  };
  for (const Listed& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> paths;
    std::string problem;
    // The problem is printed only to show why a parse that should have succeeded failed.
    EXPECT_TRUE(SteamLibraryPaths(c.text, &paths, &problem)) << problem;
    EXPECT_EQ(c.paths, paths);
  }
}

// One text that must be refused, and the exact problem it must give, with a line number where the
// reader reports one.
struct Refused {
  const char* text;
  const char* problem;
};

TEST(SteamVdf, RefusesMalformedText) {
  std::string deep;
  for (int i = 0; i < 40; ++i) deep += "k {\n";
  for (int i = 0; i < 40; ++i) deep += "}\n";
  const Refused cases[] = {
      {"", "no \"libraryfolders\" block"},
      {"\"libraryfolders\" \"/not/a/block\"", "no \"libraryfolders\" block"},
      {"\"libraryfolders\"\n{\n\"0\" { \"path\" \"/p\" }\n",
       "line 4: a block that is never closed"},
      {"\"libraryfolders\" {\n\"0\" { \"path\" \"/p }\n}\n", "line 2: an unterminated string"},
      {"\"libraryfolders\" { } }", "line 1: a brace where a key belongs"},
      {"\"libraryfolders\" {\n\"0\" }", "line 2: a key without a value"},
      {"\"libraryfolders\" { \"0\" [$X }", "line 1: an unclosed condition"},
      {deep.c_str(), "line 33: blocks nested too deep"},
  };
  for (const Refused& c : cases) {
    SCOPED_TRACE(c.text);
    // Filled with "stale" first, so the empty check below proves that a refused text clears the
    // output instead of leaving what was there.
    std::vector<std::string> paths{"stale"};
    std::string problem;
    EXPECT_FALSE(SteamLibraryPaths(c.text, &paths, &problem));
    EXPECT_EQ(c.problem, problem);
    EXPECT_TRUE(paths.empty());
  }
}

}  // namespace
