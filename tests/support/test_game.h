// The test game's layout, its one statement for the C++ tests (the Python
// tests' is tests/pylib/test_game.py): under the install's root the game's
// directory Game holds the rows of the default value, and the library
// directory Game\DLL the rows of the release's other value. File and value
// names are the release's (release_facts.h); InstalledGame lays it out.
#pragma once

#include <string>

namespace test_game {

// '/'-separated names under the install's root, as ScratchDir takes them.
extern const char kGameDir[];
extern const char kLibraryDir[];

// The value naming the library directory, as the release reads it.
const std::string& LibraryValueName();
// Whether row (from 1) is written to the library's directory: a row the
// library's value names. The others go to the game's.
bool InLibrary(int row);
// The directory row is written to.
std::string DirectoryOf(int row);
// Row's file under the root: its directory and the release's file name.
std::string FileOf(int row);

}  // namespace test_game
