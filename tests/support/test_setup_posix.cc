/*
 * Keeps the tests' wanted setup in one process-wide State (drive mappings, registry keys and an
 * optional change) and builds a platform::Setup from it anew on every edit. ScopedDrive,
 * UseRegistryKeys and ScopedSetupChange each alter State and then call InstallTestSetup at once,
 * so the layer sees the latest whole setup. The scoped classes reset their part on destruction.
 * TreeOf snapshots a host tree so that tests can compare it before and after.
 */
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "tests/support/host_files.h"
#include "tests/support/layer_setup.h"
#include "tests/support/regedit_lines.h"
#include "tests/support/test_setup.h"

namespace testing_support {
namespace {

struct State {
  std::optional<std::string> drives[26];
  std::vector<platform::RegistryKey> registry;
  std::function<void(platform::Setup*)> change;
};

State& TheState() {
  static State state = [] {
    State fresh;
    // Z: starts mapped to the host's root, as Wine maps it; every other drive starts unmapped.
    fresh.drives['Z' - 'A'] = "/";
    return fresh;
  }();
  return state;
}

}  // namespace

void InstallTestSetup() {
  const State& state = TheState();
  platform::Setup setup;
  for (int i = 0; i < 26; ++i) setup.drives[i] = state.drives[i];
  setup.registry = state.registry;
  // The change is applied to the copy, so State keeps what the tests set, and clearing the change
  // brings back the plain setup.
  if (state.change) state.change(&setup);
  platform::InstallSetup(std::move(setup));
}

ScopedDrive::ScopedDrive(char letter, std::optional<std::string> root)
    : letter_(letter), before_(TheState().drives[letter - 'A']) {
  TheState().drives[letter_ - 'A'] = std::move(root);
  InstallTestSetup();
}

ScopedDrive::~ScopedDrive() {
  TheState().drives[letter_ - 'A'] = before_;
  InstallTestSetup();
}

void UseRegistryKeys(std::vector<platform::RegistryKey> keys) {
  TheState().registry = std::move(keys);
  InstallTestSetup();
}

void UseRegistryExport(const std::string& text) { UseRegistryKeys(ReadRegeditLines(text)); }

ScopedSetupChange::ScopedSetupChange(const std::function<void(platform::Setup*)>& change) {
  TheState().change = change;
  InstallTestSetup();
}

ScopedSetupChange::~ScopedSetupChange() {
  TheState().change = nullptr;
  InstallTestSetup();
}

std::vector<std::string> TreeOf(const std::string& root) {
  namespace fs = std::filesystem;
  std::vector<std::string> entries;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    struct stat st;
    // lstat describes a symlink itself, not its target; an entry that can no longer be read is
    // skipped.
    if (lstat(entry.path().c_str(), &st) != 0) continue;
    std::string line = fs::relative(entry.path(), root).string() + " " +
                       std::to_string(st.st_mode) + " " + std::to_string(st.st_mtim.tv_sec) + "." +
                       std::to_string(st.st_mtim.tv_nsec);
    if (S_ISREG(st.st_mode)) line += " " + ReadHostFile(entry.path());
    entries.push_back(line);
  }
  std::sort(entries.begin(), entries.end());
  return entries;
}

}  // namespace testing_support
