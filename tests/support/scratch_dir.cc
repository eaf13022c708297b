#include "tests/support/scratch_dir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <random>

#include "tests/support/host_files.h"

namespace testing_support {

namespace fs = std::filesystem;

ScratchDir::ScratchDir(char drive) : drive_(drive) {
  static std::atomic<int> counter{0};
  const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
  std::string name = test != nullptr ? std::string(test->test_suite_name()) + "." + test->name()
                                     : std::string("scratch");
  for (char& c : name) {
    if (c == '/' || c == '\\') c = '_';
  }
  // A random part keeps runs of the same test apart, such as the same suite
  // run from two build trees at once; only a directory made here is used.
  std::random_device random;
  do {
    root_ = fs::temp_directory_path() /
            ("plovik-" + name + "-" + std::to_string(counter++) + "-" + std::to_string(random()));
  } while (!fs::create_directory(root_));
  if (drive_ != 'Z') {
    mapping_.emplace(drive_, root_.string());
  }
}

ScratchDir::~ScratchDir() {
  std::error_code ignored;
  // Read-only files must become writable again before they can go.
  for (auto& entry : fs::recursive_directory_iterator(root_, ignored)) {
    fs::permissions(entry.path(), fs::perms::owner_write, fs::perm_options::add, ignored);
  }
  fs::remove_all(root_, ignored);
}

std::string ScratchDir::PathOf(const std::string& name) const {
  if (drive_ != 'Z') return std::string(1, drive_) + ":\\" + name;
  std::string path = root_.string();
  // A host path ("/tmp/...") is reached through drive Z:, which the tests
  // map to the host's root, as Wine does; a rooted path
  // without a drive would lie on drive C:.
  if (!path.empty() && path[0] == '/') path = "Z:" + path;
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return name.empty() ? path : path + "\\" + name;
}

fs::path ScratchDir::HostPath(const std::string& name) const {
  return name.empty() ? root_ : root_ / name;
}

void ScratchDir::WriteFile(const std::string& name, const Bytes& bytes) const {
  WriteHostFile(HostPath(name).string(), std::string(bytes.begin(), bytes.end()));
}

Bytes ScratchDir::ReadFile(const std::string& name) const {
  const std::string bytes = ReadHostFile(HostPath(name).string());
  return Bytes(bytes.begin(), bytes.end());
}

bool ScratchDir::Exists(const std::string& name) const { return fs::exists(HostPath(name)); }

Bytes Sequence(size_t count, uint8_t first) {
  Bytes bytes(count);
  for (size_t i = 0; i < count; ++i) bytes[i] = static_cast<uint8_t>(first + i);
  return bytes;
}

}  // namespace testing_support
