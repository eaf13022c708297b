/*
 * Derives the test game's layout from the release's payload rows: a row with a non-empty value
 * lies in the library directory, and every other row in the game directory.
 */
#include "tests/support/test_game.h"

#include "tests/support/release_facts.h"

namespace test_game {

const char kGameDir[] = "Game";
const char kLibraryDir[] = "Game/DLL";

const std::string& LibraryValueName() {
  static const std::string name = [] {
    for (const release_facts::Payload& row : release_facts::Payloads()) {
      // The first row with a non-empty value names it; if there is no such row, the name is empty.
      if (!row.value.empty()) return row.value;
    }
    return std::string();
  }();
  return name;
}

// Rows count from 1; at throws for row 0 or a row past the end.
bool InLibrary(int row) { return !release_facts::Payloads().at(row - 1).value.empty(); }

std::string DirectoryOf(int row) { return InLibrary(row) ? kLibraryDir : kGameDir; }

std::string FileOf(int row) {
  return DirectoryOf(row) + "/" + release_facts::Payloads().at(row - 1).file;
}

}  // namespace test_game
