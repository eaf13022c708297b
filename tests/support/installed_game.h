// A game install for running the driver in this process, on every build: a
// scratch directory with the game's directories (test_game.h), reachable by
// the program, and the game's key in the current user's registry naming
// what a test chooses.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/scratch_dir.h"

namespace testing_support {

class InstalledGame {
 public:
  // The platform's part (installed_game_posix.cc, installed_game_windows.cc):
  // our layer sees the directory as drive C: and takes the registry from a
  // regedit file in it, read into the test setup at each change; under
  // Windows the directory keeps its own path and the key goes into the real
  // registry.
  InstalledGame();
  ~InstalledGame();
  InstalledGame(const InstalledGame&) = delete;
  InstalledGame& operator=(const InstalledGame&) = delete;

  // The Win32 path of the directory, without a trailing backslash.
  std::string Root() const;
  // The Win32 path of a '/'-separated name under it (test_game::FileOf).
  std::string PathOf(const std::string& name) const;

  using Value = std::pair<std::string, std::string>;  // name ("" the default), string
  // The key's values as the game's installer writes them: the game's
  // directory with a trailing backslash, the library's without.
  Value GameValue() const;
  Value LibraryValue() const;
  // Writes the game's key with these values (name, string), or removes it.
  void WriteKey(const std::vector<Value>& values) const;
  void RemoveKey() const;
  // Adds a value of type REG_BINARY holding exactly bytes (no terminator).
  void AddBinaryValue(const std::string& name, const std::string& bytes) const;
  // Our layer only: the key with these regedit lines as they stand in the
  // file (regedit_lines.h), or its publisher's key alone.
  void WriteKeyLines(const std::vector<std::string>& lines, bool keyExists = true) const;

  ScratchDir dir;

 private:
  void MakeDirectories() const;
};

}  // namespace testing_support
