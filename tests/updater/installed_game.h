// A game install for running the driver in this process, on every build:
// a scratch directory with the game's directories and old files, the game's
// key in the current user's registry naming them, and the boxes answered
// through the seam instead of being shown.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "tests/support/scratch_dir.h"

// The platform's part (installed_game_posix.cc, installed_game_windows.cc).
namespace installed_game {
// Makes the directory's root reachable for the program and returns the
// Win32 path it has there, without a trailing backslash.
std::string Root(const testing_support::ScratchDir& dir);
// Writes the game's key with these values (name, string), or removes it.
void WriteKey(const testing_support::ScratchDir& dir,
              const std::vector<std::pair<std::string, std::string>>& values);
void RemoveKey(const testing_support::ScratchDir& dir);
// Adds a value of type REG_BINARY holding exactly bytes (no terminator).
void AddBinaryValue(const testing_support::ScratchDir& dir, const std::string& name,
                    const std::string& bytes);
// Whether byte starts a double-byte character in code page 932: the
// platform's own answer under Windows, the code page's table elsewhere.
bool IsLeadByte(unsigned char byte);
std::string ToCp932(const std::string& utf8);
}  // namespace installed_game
