// What the game launchers' own records say about where their Wine prefixes
// are. The records are input the program does not control: each reader
// takes any bytes, and a record it cannot read is reported, never guessed
// at.
#pragma once

#include <string>
#include <vector>

namespace linux_program {

// A Lutris game configuration (YAML): the prefix its "game: prefix:"
// names, "" when it names none (a game without one, or Lutris's default).
bool LutrisGamePrefix(const std::string& text, std::string* prefix, std::string* problem);

// Bottles' data.yml: the "custom_bottles_path" its settings name ("" for
// none), where Bottles keeps its bottles instead of its own directory.
bool BottlesCustomPath(const std::string& text, std::string* path, std::string* problem);

// A Heroic game configuration (JSON, an object of games): each game's
// "winePrefix".
bool HeroicWinePrefixes(const std::string& text, std::vector<std::string>* prefixes,
                        std::string* problem);

}  // namespace linux_program
