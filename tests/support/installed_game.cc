#include "tests/support/installed_game.h"

#include <filesystem>

namespace testing_support {

std::string InstalledGame::Root() const {
  std::string root = dir.PathOf("");
  if (!root.empty() && root.back() == '\\') root.pop_back();
  return root;
}

void InstalledGame::MakeDirectories() const {
  std::filesystem::create_directories(dir.HostPath("Game/DLL"));
}

}  // namespace testing_support
