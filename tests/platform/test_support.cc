/*
 * Supplies the fixtures declared in test_support.h. ScopedEnv saves one environment variable on
 * construction and puts it back on destruction. TempDir builds on ScopedEnv: it creates a unique
 * host directory, publishes its path in PLOVIK_DRIVE_T, and deletes the whole tree when it goes
 * out of scope. LayerTest takes the seam's count of open handles in SetUp and compares it in
 * TearDown. The host helpers read, write and stat files directly, and FileAttributes searches
 * through the real platform functions, so none of them is seen by the seam.
 */
#include "test_support.h"

#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace platform_test {

ScopedEnv::ScopedEnv(const char* name, const char* value) : name_(name) {
  // The old value is copied into old_ before setenv or unsetenv runs, because those calls may
  // invalidate the pointer getenv returned. had_ tells "unset" apart from "set to empty".
  const char* old = std::getenv(name);
  had_ = old != nullptr;
  if (had_) old_ = old;
  // A null value means the variable is removed for the scope, not set to an empty string.
  if (value) {
    setenv(name, value, 1);
  } else {
    unsetenv(name);
  }
}

ScopedEnv::~ScopedEnv() {
  if (had_) {
    setenv(name_.c_str(), old_.c_str(), 1);
  } else {
    unsetenv(name_.c_str());
  }
}

namespace {

std::string MakeTempDir() {
  std::string pattern = ::testing::TempDir() + "platform_XXXXXX";
  // mkdtemp replaces the XXXXXX in place. If it fails, the test is marked failed but still goes on
  // with the unreplaced pattern.
  if (!mkdtemp(&pattern[0])) ADD_FAILURE() << "mkdtemp failed for " << pattern;
  return pattern;
}

int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) {
  // Several tests leave read-only files behind.
  chmod(path, 0700);
  // A nonzero result from remove makes nftw stop the walk, so the entries after a failed removal
  // are left in place.
  return remove(path);
}

}  // namespace

// path_ is declared before drive_ in the header, so it is built first and drive_ can take its
// c_str().
TempDir::TempDir() : path_(MakeTempDir()), drive_("PLOVIK_DRIVE_T", path_.c_str()) {}

// FTW_DEPTH visits a directory's contents before the directory itself, so every directory is
// already empty when it is removed. FTW_PHYS deletes symbolic links instead of following them.
TempDir::~TempDir() { nftw(path_.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS); }

std::string TempDir::Host(const std::string& name) const {
  // Host("a.txt") gives path_ + "/a.txt", and Host() gives the directory itself.
  return name.empty() ? path_ : path_ + "/" + name;
}

// Win("a.txt") gives "T:\a.txt". The name is used as given, so nested names must already use '\'.
std::string TempDir::Win(const std::string& name) { return "T:\\" + name; }

void LayerTest::SetUp() { open_ = seam::LiveHandles(); }

// A test that opens an object through the seam and never closes it ends with one more live handle
// than it started with, and fails here.
void LayerTest::TearDown() { EXPECT_EQ(seam::LiveHandles(), open_) << "platform objects leaked"; }

DWORD FileAttributes(const std::string& path) {
  WIN32_FIND_DATAA found;
  const HANDLE search = seam::Real("FindFirstFileA", &FindFirstFileA)(path.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return INVALID_FILE_ATTRIBUTES;
  // The handle is closed through the real FindClose as well, so the seam's table of open objects
  // never holds it.
  seam::Real("FindClose", &FindClose)(search);
  return found.dwFileAttributes;
}

void WriteHostFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  // ASSERT_TRUE returns only from this helper, so the calling test keeps running after a failed
  // write.
  ASSERT_TRUE(out.good()) << path;
}

std::string ReadHostFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  // When the file cannot be opened, nothing is inserted and the result is "". A missing file
  // therefore reads the same as an empty one.
  s << in.rdbuf();
  return s.str();
}

bool HostExists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

mode_t HostMode(const std::string& path) {
  struct stat st;
  // st_mode includes the file-type bits, so callers must mask them off to compare permissions
  // alone. A failed stat gives 0.
  return stat(path.c_str(), &st) == 0 ? st.st_mode : 0;
}

}  // namespace platform_test
