// The layer's side of platform/setup.h: the one setup the program handed
// over, with the registry's keys filed for lookup. Nothing here reads the
// environment or a file.
#include "platform/setup.h"

#include <map>
#include <memory>
#include <mutex>
#include <set>

#include "platform/posix/internal.h"

namespace platform {
namespace internal {
namespace {

struct Installed {
  Setup setup;
  // The listed keys by their folded paths, and the folded paths of their
  // parents, which exist without values.
  std::map<std::string, const RegistryKey*> keys;
  std::set<std::string> parents;
};

// Made at first use: a program may install its setup from a static
// initialiser of its own. Readers copy what they need under the lock, and
// call the program's gate and watcher outside it.
struct Slot {
  std::mutex mutex;
  std::unique_ptr<const Installed> installed{new Installed()};
};

Slot& TheSlot() {
  static Slot slot;
  return slot;
}

// Runs read(installed) under the lock.
template <typename Read>
auto WithInstalled(Read read) {
  Slot& slot = TheSlot();
  std::lock_guard<std::mutex> lock(slot.mutex);
  return read(*slot.installed);
}

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

size_t CharLength(const std::string& s, size_t i) {
  return IsCp932Lead(static_cast<unsigned char>(s[i])) && i + 1 < s.size() ? 2 : 1;
}

std::string WithoutTrailingSlashes(std::string root) {
  while (!root.empty() && root.back() == '/') root.pop_back();
  return root;
}

}  // namespace

bool FindDriveRoot(char letter, DriveRoot* root) {
  const char upper = static_cast<char>(letter & ~0x20);
  if (upper < 'A' || upper > 'Z') return false;
  return WithInstalled([&](const Installed& installed) {
    const std::optional<std::string>& drive = installed.setup.drives[upper - 'A'];
    if (drive) root->host = *drive;
    return drive.has_value();
  });
}

bool FindRegistryKey(const std::string& path, std::vector<RegistryValue>* values) {
  values->clear();
  const std::string folded = FoldRegistryName(path);
  return WithInstalled([&](const Installed& installed) {
    const auto found = installed.keys.find(folded);
    if (found != installed.keys.end()) {
      *values = found->second->values;
      return true;
    }
    // HKEY_CURRENT_USER itself is always there.
    return path.empty() || installed.parents.count(folded) != 0;
  });
}

bool HostMayWrite() {
  WriteGate* const gate =
      WithInstalled([](const Installed& installed) { return installed.setup.writes; });
  return gate == nullptr || gate->MayWrite();
}

BoxPresenter* Presenter() {
  return WithInstalled([](const Installed& installed) { return installed.setup.presenter; });
}

}  // namespace internal

std::string FoldRegistryName(const std::string& name) {
  std::string folded = name;
  for (size_t i = 0; i < folded.size(); i += internal::CharLength(name, i)) {
    folded[i] = internal::Lower(folded[i]);
  }
  return folded;
}

bool EqualNoCase(const std::string& a, const std::string& b) {
  return FoldRegistryName(a) == FoldRegistryName(b);
}

void InstallSetup(Setup setup) {
  std::unique_ptr<internal::Installed> installed(new internal::Installed());
  for (std::optional<std::string>& drive : setup.drives) {
    if (drive) drive = internal::WithoutTrailingSlashes(*drive);
  }
  installed->setup = std::move(setup);
  for (const RegistryKey& key : installed->setup.registry) {
    const std::string folded = FoldRegistryName(key.path);
    installed->keys.emplace(folded, &key);
    // Each '\' that is no trail byte ends a parent's path.
    for (size_t i = 0; i < key.path.size(); i += internal::CharLength(key.path, i)) {
      if (key.path[i] == '\\') installed->parents.insert(folded.substr(0, i));
    }
  }
  internal::Slot& slot = internal::TheSlot();
  std::unique_ptr<const internal::Installed> replaced;
  {
    std::lock_guard<std::mutex> lock(slot.mutex);
    replaced = std::move(slot.installed);
    slot.installed = std::move(installed);
  }
}

}  // namespace platform
