// Where the game is when no variable says: every Wine prefix this user's
// home holds where Wine itself and the game launchers keep them (Wine's
// default ~/.wine, Lutris, Bottles, Steam's Proton, Heroic, PlayOnLinux
// and CrossOver), found from the launchers' own records where they keep
// them, and kept when its user.reg holds the game's key.
#pragma once

#include <string>
#include <vector>

#include "linux_program/configuration/settings.h"

namespace linux_program {

// The directories a search starts from.
struct SearchRoots {
  std::string home;        // the user's home
  std::string configHome;  // $XDG_CONFIG_HOME, or home/.config
  std::string dataHome;    // $XDG_DATA_HOME, or home/.local/share
};

// From HOME (the user's entry in the password database when it is unset
// or empty), XDG_CONFIG_HOME and XDG_DATA_HOME (each only when absolute,
// as the XDG rules say).
SearchRoots RootsFor(const Settings& settings);

struct FoundPrefix {
  std::string path;       // as the record or directory that led to it names it
  std::string launcher;   // "Wine", "Lutris", "Bottles", "Steam", ...
  std::string directory;  // the game's directory value, in UTF-8
};

struct PrefixSearch {
  std::vector<FoundPrefix> found;
  // One line each, each said once: a record or a prefix's user.reg that
  // was skipped, and why (it names no directory, is malformed, is no
  // registry).
  std::vector<std::string> skipped;
  // One line each, each said once: a place that could not be listed, read
  // or examined, and why. The game may be there.
  std::vector<std::string> unexamined;
  size_t prefixes = 0;  // how many distinct prefixes were looked into
};

// Every prefix under `roots` whose user.reg holds the key at `keyPath`
// (code page 932) with a directory as its default value; a prefix that
// two places lead to is counted once, under the first.
void SearchPrefixes(const SearchRoots& roots, const std::string& keyPath, PrefixSearch* search);

// One line saying where the search looked, for when it found nothing.
std::string WhereSearched(const SearchRoots& roots, const PrefixSearch& search);

// One line saying how many prefixes hold the game and how many places
// could not be examined, for when some could not.
std::string Incomplete(const PrefixSearch& search);

}  // namespace linux_program
