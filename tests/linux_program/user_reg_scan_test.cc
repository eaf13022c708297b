// A prefix's user.reg read for the game's key alone: found as the program's
// registry reader finds it (any letter case, escapes, continued hex data),
// with a default value that names a directory, and read no further than
// that key's end.
#include "linux_program/registry/user_reg_scan.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "tests/support/code_page.h"
#include "tests/support/host_files.h"
#include "tests/support/release_facts.h"
#include "tests/support/scratch_dir.h"

namespace {

using linux_program::ScanUserReg;
using linux_program::UserRegScan;
using testing_support::ScratchDir;
using testing_support::WriteHostFile;

const std::string kHeader =
    "WINE REGISTRY Version 2\n;; All keys relative to \\\\User\\\\S-1-5-21\n\n#arch=win64\n";

std::string GameKeyLine() { return "[" + release_facts::KeyInUserReg() + "] 1700000000\n"; }

std::string KeyPath() { return testing_support::ToCp932(release_facts::KeyPath()); }

// The line with its ASCII names in capitals (its escapes as they are).
std::string Upper(std::string line) {
  for (const char* word : {"Software", "Trevalune"}) {
    const size_t at = line.find(word);
    for (size_t i = at; i < at + std::string(word).size(); ++i) {
      if (line[i] >= 'a' && line[i] <= 'z') line[i] = static_cast<char>(line[i] - 'a' + 'A');
    }
  }
  return line;
}

struct Case {
  const char* name;
  std::string text;
  UserRegScan scan;
  std::string directory;  // UTF-8
};

TEST(UserRegScan, FindsTheKeyAsTheReaderDoes) {
  const std::string game = GameKeyLine();
  // A key whose name has the game key's length and most of its text.
  std::string twin = game;
  twin.replace(twin.find("Trevalune"), 9, "Trevalunf");
  const Case cases[] = {
      {"as Wine writes it, among other keys",
       kHeader + "[Software\\\\A] 1\n\"x\"=\"y\"\n\n" + game + "#time=1d\n@=\"C:\\\\Game\\\\\"\n" +
           "\"DLL\"=\"C:\\\\Game\\\\DLL\"\n\n[Software\\\\Wine] 1\n@=\"C:\\\\Not\\\\\"\n",
       UserRegScan::HasKey, "C:\\Game\\"},
      {"the key in another letter case, CRLF lines, a Japanese directory",
       kHeader + Upper(game) + "@=\"C:\\\\\\x30b2\\x30fc\\x30e0\"\r\n", UserRegScan::HasKey,
       "C:\\ゲーム"},
      {"data continued onto a line starting with '[' stays in the key",
       kHeader + game + "\"Bin\"=hex:01,\\\n[Software\\\\Other] 1\n@=\"D:\\\\G\\\\\"\n",
       UserRegScan::HasKey, "D:\\G\\"},
      {"the default value as hex(1), up to its first NUL",
       kHeader + game + "@=hex(1):43,00,3a,00,5c,00,00,00,58,00\n", UserRegScan::HasKey, "C:\\"},
      {"no default value", kHeader + game + "\"DLL\"=\"C:\\\\Game\"\n", UserRegScan::NoKey, ""},
      {"an empty default value", kHeader + game + "@=\"\"\n", UserRegScan::NoKey, ""},
      {"a default value that Wine cannot read", kHeader + game + "@=\"C:\\\\Game\n",
       UserRegScan::NoKey, ""},
      {"the value after the key's end",
       kHeader + game + "\n[Software\\\\Other] 1\n@=\"C:\\\\Game\\\\\"\n", UserRegScan::NoKey, ""},
      {"only a key below the game's",
       kHeader + "[" + release_facts::KeyInUserReg() + "\\\\Sub] 1\n@=\"C:\\\\G\"\n",
       UserRegScan::NoKey, ""},
      {"a key of the same length", kHeader + twin + "@=\"C:\\\\Game\\\\\"\n", UserRegScan::NoKey,
       ""},
      {"no key at all", kHeader, UserRegScan::NoKey, ""},
      {"the key's value on the file's last line, without its line end",
       kHeader + "[Software\\\\A] 1\n\n" + game + "@=\"C:\\\\Last\\\\\"", UserRegScan::HasKey,
       "C:\\Last\\"},
      {"a regedit export is no user.reg", "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software]\n@=\"x\"\n",
       UserRegScan::NoRegistry, ""},
      {"empty", "", UserRegScan::NoRegistry, ""},
      {"only a first line, without its line end", kHeader.substr(0, kHeader.find('\n')),
       UserRegScan::NoKey, ""},
  };
  ScratchDir dir;
  const std::string path = dir.HostPath("user.reg").string();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteHostFile(path, c.text);
    std::string directory, problem;
    EXPECT_EQ(c.scan, ScanUserReg(path, KeyPath(), &directory, &problem));
    if (c.scan == UserRegScan::HasKey) {
      EXPECT_EQ(testing_support::ToCp932(c.directory), directory);
    } else if (c.scan == UserRegScan::NoRegistry) {
      EXPECT_EQ("is no Wine registry file", problem);
    }
  }
}

TEST(UserRegScan, FilesThatAreNoRegistry) {
  ScratchDir dir;
  std::string directory, problem;
  EXPECT_EQ(UserRegScan::NoFile,
            ScanUserReg(dir.HostPath("none").string(), KeyPath(), &directory, &problem));
  // A FIFO is refused at once: no writer is waited for.
  const std::string fifo = dir.HostPath("fifo").string();
  ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
  EXPECT_EQ(UserRegScan::NoRegistry, ScanUserReg(fifo, KeyPath(), &directory, &problem));
  EXPECT_EQ("is not a regular file", problem);
  EXPECT_EQ(UserRegScan::NoRegistry,
            ScanUserReg(dir.HostPath("").string(), KeyPath(), &directory, &problem));
  EXPECT_EQ("is not a regular file", problem);
  // Larger than the program reads a registry file: sparse, so cheap.
  const std::string large = dir.HostPath("large").string();
  WriteHostFile(large, kHeader);
  ASSERT_EQ(0, truncate(large.c_str(), (64 << 20) + 1));
  EXPECT_EQ(UserRegScan::NoRegistry, ScanUserReg(large, KeyPath(), &directory, &problem));
  EXPECT_EQ("is larger than 64 MiB", problem);
}

// The bytes this process has read so far, as the kernel counts them.
long long BytesRead() {
  std::ifstream io("/proc/self/io");
  std::string field;
  long long value = 0;
  while (io >> field >> value) {
    if (field == "rchar:") return value;
  }
  return -1;
}

TEST(UserRegScan, ReadsNoFurtherThanTheKeysEnd) {
  ScratchDir dir;
  const std::string path = dir.HostPath("user.reg").string();
  std::string text = kHeader + GameKeyLine() + "@=\"C:\\\\Game\\\\\"\n";
  const size_t gameEnds = text.size();
  for (int i = 0; text.size() < (16u << 20); ++i) {
    text += "[Software\\\\Wine\\\\Filler" + std::to_string(i) + "] 1\n\"v\"=\"" +
            std::string(200, 'x') + "\"\n";
  }
  WriteHostFile(path, text);
  std::string directory, problem;
  const long long before = BytesRead();
  ASSERT_EQ(UserRegScan::HasKey, ScanUserReg(path, KeyPath(), &directory, &problem));
  const long long read = BytesRead() - before;
  // One block of reading past the key at most: far less than the file.
  EXPECT_LT(read, static_cast<long long>(gameEnds + (1 << 20))) << read;
}

}  // namespace
