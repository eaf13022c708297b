// FindFirstFileA: what it reports about a name or the first match of a
// pattern.
#include <sys/stat.h>

#include <cstring>
#include <string>

#include "tests/support/layer_test.h"

namespace platform_test {
namespace {

class FindTest : public LayerTest {
 protected:
  ScratchDir dir_{'T'};
};

TEST_F(FindTest, ReportsAttributesSizeTimesAndName) {
  WriteHostFile(dir_.HostPath("Data.bin"), std::string(1234, 'x'));
  WriteHostFile(dir_.HostPath("ro.txt"), "r");
  // Mode 0444 is what the layer reports as FILE_ATTRIBUTE_READONLY.
  ASSERT_EQ(chmod(dir_.HostPath("ro.txt").c_str(), 0444), 0);
  ASSERT_EQ(mkdir(dir_.HostPath("Folder").c_str(), 0777), 0);
  struct Case {
    const char* name;
    DWORD attributes;
    DWORD size;
  };
  // Files report ARCHIVE, with READONLY added when the host denies writing; the directory reports
  // only DIRECTORY and a size of 0.
  const Case cases[] = {
      {"Data.bin", FILE_ATTRIBUTE_ARCHIVE, 1234},
      {"ro.txt", FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_READONLY, 1},
      {"Folder", FILE_ATTRIBUTE_DIRECTORY, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WIN32_FIND_DATAA data;
    // Filling the structure with 0x55 first makes any field that FindFirstFileA leaves unwritten
    // show up, such as a short name that is never cleared.
    std::memset(&data, 0x55, sizeof data);
    HANDLE find = FindFirstFileA(dir_.PathOf(c.name).c_str(), &data);
    ASSERT_NE(find, INVALID_HANDLE_VALUE);
    EXPECT_EQ(data.dwFileAttributes, c.attributes);
    // FileAttributes must agree with what the search reports.
    EXPECT_EQ(FileAttributes(dir_.PathOf(c.name).c_str()), c.attributes);
    EXPECT_EQ(data.nFileSizeLow, c.size);
    EXPECT_EQ(data.nFileSizeHigh, 0u);
    EXPECT_STREQ(data.cFileName, c.name);
    EXPECT_STREQ(data.cAlternateFileName, "");
    struct stat st;
    ASSERT_EQ(stat(dir_.HostPath(c.name).c_str(), &st), 0);
    // FILETIME counts 100 ns ticks from an epoch 11644473600 s before the Unix one, e.g. 1 s and
    // 500 ns after the Unix epoch is (1 + 11644473600) × 10000000 + 5 ticks.
    const uint64_t mtime =
        (uint64_t{data.ftLastWriteTime.dwHighDateTime} << 32) | data.ftLastWriteTime.dwLowDateTime;
    EXPECT_EQ(mtime, (static_cast<uint64_t>(st.st_mtim.tv_sec) + 11644473600u) * 10000000u +
                         static_cast<uint64_t>(st.st_mtim.tv_nsec) / 100);
    EXPECT_EQ(FindClose(find), TRUE);
  }
}

TEST_F(FindTest, NothingThereMeansInvalidHandle) {
  WriteHostFile(dir_.HostPath("a.txt"), "a");
  // Names Win32 forbids, though the host has them: only the last name may
  // hold wildcards, and none may hold '|'.
  mkdir(dir_.HostPath("P*").c_str(), 0755);
  WriteHostFile(dir_.HostPath("P*/a.txt"), "a");
  WriteHostFile(dir_.HostPath("a|.txt"), "a");
  WIN32_FIND_DATAA data;
  // Each path fails: a trailing separator after a file, a missing parent, a pattern with no match,
  // a file used as a directory, wildcards before the last name, and '|'.
  const char* const paths[] = {"missing.txt", "a.txt\\",   "none\\a.txt", "*.bin",
                               "a.txt\\*",    "P*\\a.txt", "P*\\*",       "a|.txt"};
  for (const char* path : paths) {
    SCOPED_TRACE(path);
    EXPECT_EQ(FindFirstFileA(dir_.PathOf(path).c_str(), &data), INVALID_HANDLE_VALUE);
  }
  // With nowhere to write the result the search fails, even for a name that exists.
  EXPECT_EQ(FindFirstFileA(dir_.PathOf("a.txt").c_str(), nullptr), INVALID_HANDLE_VALUE);
}

// The scratch directory is a drive's root, which lists no "." or "..".
TEST_F(FindTest, PatternsYieldTheFirstMatchInListingOrder) {
  ASSERT_EQ(mkdir(dir_.HostPath("sub").c_str(), 0777), 0);
  // The last file has a non-ASCII host name; the "?.bin" case expects one '?' to match it and
  // expects it reported in bytes other than the host's.
  for (const char* name : {"b.txt", "a.txt", "c.dat", "ab.dat", "\xE3\x82\xBD.bin"}) {
    WriteHostFile(dir_.HostPath(name), name);
  }
  struct Case {
    const char* pattern;
    const char* first;
  };
  // "*" and "*.txt" give a.txt though b.txt was written first; '?' matches exactly one character,
  // so ab.dat misses "?.dat"; "A*.DAT" matches without regard to case and reports the stored name.
  const Case cases[] = {
      {"*.txt", "a.txt"}, {"?.dat", "c.dat"}, {"A*.DAT", "ab.dat"},      {"*", "a.txt"},
      {"*.*", "a.txt"},   {"b.t?t", "b.txt"}, {"?.bin", "\x83\x5C.bin"}, {"sub\\*", "."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pattern);
    WIN32_FIND_DATAA data;
    HANDLE find = FindFirstFileA(dir_.PathOf(c.pattern).c_str(), &data);
    ASSERT_NE(find, INVALID_HANDLE_VALUE);
    EXPECT_STREQ(data.cFileName, c.first);
    EXPECT_EQ(FindClose(find), TRUE);
  }
}

TEST_F(FindTest, FindHandlesCloseOnceAndOnlyWithFindClose) {
  WriteHostFile(dir_.HostPath("a.txt"), "a");
  WIN32_FIND_DATAA data;
  // LiveHandles counts the layer's open handles; a search adds one until FindClose.
  const int before = seam::LiveHandles();
  HANDLE find = FindFirstFileA(dir_.PathOf("a.txt").c_str(), &data);
  ASSERT_NE(find, INVALID_HANDLE_VALUE);
  EXPECT_EQ(seam::LiveHandles(), before + 1);
  // CloseHandle refuses a search handle; only FindClose ends it, and only once.
  EXPECT_EQ(CloseHandle(find), FALSE);
  EXPECT_EQ(FindClose(find), TRUE);
  EXPECT_EQ(FindClose(find), FALSE);
  EXPECT_EQ(seam::LiveHandles(), before);
}

}  // namespace
}  // namespace platform_test
