/*
 * Builds the install's Win32 paths and registry values from the scratch directory's root and
 * creates its two directories on the host. PathOf turns '/' into '\' and joins the name under
 * Root, which has no trailing backslash. For example, "a/b" becomes Root() + "\a\b". The game
 * value ends with a backslash; the library value does not.
 */
#include "tests/support/installed_game.h"

#include <algorithm>
#include <filesystem>

#include "tests/support/test_game.h"

namespace testing_support {

std::string InstalledGame::Root() const {
  std::string root = dir.PathOf("");
  if (!root.empty() && root.back() == '\\') root.pop_back();
  return root;
}

std::string InstalledGame::PathOf(const std::string& name) const {
  std::string path = name;
  std::replace(path.begin(), path.end(), '/', '\\');
  return Root() + "\\" + path;
}

InstalledGame::Value InstalledGame::GameValue() const {
  return {"", PathOf(test_game::kGameDir) + "\\"};
}

InstalledGame::Value InstalledGame::LibraryValue() const {
  return {test_game::LibraryValueName(), PathOf(test_game::kLibraryDir)};
}

void InstalledGame::MakeDirectories() const {
  std::filesystem::create_directories(dir.HostPath(test_game::kGameDir));
  std::filesystem::create_directories(dir.HostPath(test_game::kLibraryDir));
}

}  // namespace testing_support
