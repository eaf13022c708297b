// Which Wine prefix the program updates: the one --prefix or WINEPREFIX
// names, or else the one prefix the search finds holding the game. Never a
// guess between two, nor past a place the search could not examine.
#pragma once

#include <string>

#include "linux_program/configuration/settings.h"
#include "linux_program/search/prefix_search.h"

namespace linux_program {

enum class PrefixChoice {
  Chosen,      // a prefix to use, or PLOVIK_REGISTRY and PLOVIK_DRIVE_C instead
  NotFound,    // the search found none
  Several,     // the search found more than one: listed, none chosen
  Incomplete,  // places could not be examined: what was found listed, none chosen
  Refused,     // --prefix together with the variables that turn prefixes off
};

enum class Listing {
  Whole,       // every place examined, and some prefix holds the game
  Incomplete,  // places could not be examined
  None,        // every place examined, and no prefix holds the game
};

// What the choice came to, and what the search behind it found.
struct PrefixDecision {
  PrefixChoice choice = PrefixChoice::NotFound;
  bool searched = false;  // the search ran: `roots` and `search` tell it
  SearchRoots roots;
  PrefixSearch search;
};

// Settles `settings->prefix` as ChoosePrefix does, saying nothing: for a
// front end that shows the outcome its own way.
PrefixDecision DecidePrefix(const std::string& keyPath, Settings* settings);

// Settles `settings->prefix` for the rest of the run. With --prefix or
// WINEPREFIX set, or PLOVIK_REGISTRY or PLOVIK_DRIVE_C set, nothing is
// searched. Otherwise the search runs and, when it finds exactly one,
// that prefix is the run's. Says on standard error what it found or why it
// chose none.
PrefixChoice ChoosePrefix(const std::string& keyPath, Settings* settings);

// --list: each prefix that holds the game on standard output, one line
// each, "path<TAB>launcher<TAB>game directory", each field as OneLine
// escapes it with its backslashes; skipped records, places that could not
// be examined and (when none holds it) where it looked on standard error.
Listing ListPrefixes(const Settings& settings, const std::string& keyPath);

}  // namespace linux_program
