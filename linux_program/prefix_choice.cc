// ChoosePrefix and ListPrefixes: the search's outcome told on the terminal.
// The prefix chosen becomes WINEPREFIX, so that the drives, the registry and
// the Wine guard take it exactly as they take the variable.
#include "linux_program/prefix_choice.h"

#include <errno.h>
#include <stdlib.h>

#include <cstdio>

#include "linux_program/one_line.h"
#include "linux_program/prefix_search.h"

namespace linux_program {
namespace {

// One tab-separated row per prefix: path, launcher and directory, each passed through OneLine. The
// same row is printed by --list and by the choice's lists.
std::string Line(const FoundPrefix& found) {
  return OneLine(found.path, true) + "\t" + OneLine(found.launcher, true) + "\t" +
         OneLine(found.directory, true);
}

void Say(const std::string& line) {
  std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, OneLine(line, false).c_str());
}

// Skipped and unexamined places are reported before the caller decides. The roots are handed back
// so that WhereSearched can name where the search looked.
void Search(const std::string& keyPath, SearchRoots* roots, PrefixSearch* search) {
  *roots = RootsFromEnvironment();
  SearchPrefixes(*roots, keyPath, search);
  for (const std::string& line : search->skipped) Say(line);
  for (const std::string& line : search->unexamined) Say(line);
}

}  // namespace

// Order matters: --prefix is taken first, and is refused while the program's own variables are
// set. Then a set variable or WINEPREFIX stands as given. Only then does the search run.
PrefixChoice ChoosePrefix(const char* option, const std::string& keyPath) {
  const bool variables = std::getenv("PLOVIK_REGISTRY") || std::getenv("PLOVIK_DRIVE_C");
  if (option) {
    if (variables) {
      std::fprintf(stderr,
                   "%s: --prefix: PLOVIK_REGISTRY or PLOVIK_DRIVE_C is set and names the registry "
                   "and drives instead: unset them to use a prefix\n",
                   program_invocation_short_name);
      return PrefixChoice::Refused;
    }
    // Overwriting means --prefix wins over an inherited WINEPREFIX.
    setenv("WINEPREFIX", option, 1);
    return PrefixChoice::Chosen;
  }
  // No search is run when the environment already names the registry and drives.
  if (variables || std::getenv("WINEPREFIX")) return PrefixChoice::Chosen;
  SearchRoots roots;
  PrefixSearch search;
  Search(keyPath, &roots, &search);
  // An unexamined place could hold another copy, so even a single found prefix is not taken: the
  // user must name one.
  if (!search.unexamined.empty()) {
    std::fprintf(
        stderr, "%s: %s: name the prefix to update with --prefix DIR (or WINEPREFIX=DIR)%s\n",
        program_invocation_short_name, Incomplete(search).c_str(), search.found.empty() ? "" : ":");
    for (const FoundPrefix& found : search.found) {
      std::fprintf(stderr, "  %s\n", Line(found).c_str());
    }
    return PrefixChoice::Incomplete;
  }
  if (search.found.empty()) {
    std::fprintf(stderr, "%s: %s\n", program_invocation_short_name,
                 WhereSearched(roots, search).c_str());
    return PrefixChoice::NotFound;
  }
  // For example, two prefixes found prints both rows and returns Several without choosing.
  if (search.found.size() > 1) {
    std::fprintf(stderr,
                 "%s: the game is in %zu Wine prefixes; name the one to update with --prefix DIR "
                 "(or WINEPREFIX=DIR):\n",
                 program_invocation_short_name, search.found.size());
    for (const FoundPrefix& found : search.found) {
      std::fprintf(stderr, "  %s\n", Line(found).c_str());
    }
    return PrefixChoice::Several;
  }
  const FoundPrefix& found = search.found.front();
  std::fprintf(stderr, "Found the game in the Wine prefix %s (%s), its directory %s\n",
               OneLine(found.path, false).c_str(), found.launcher.c_str(),
               OneLine(found.directory, false).c_str());
  // Later FindPrefix and FindDriveRoot calls read this variable.
  setenv("WINEPREFIX", found.path.c_str(), 1);
  return PrefixChoice::Chosen;
}

// Rows go to stdout even when the search is incomplete; all diagnostics go to stderr.
Listing ListPrefixes(const std::string& keyPath) {
  SearchRoots roots;
  PrefixSearch search;
  Search(keyPath, &roots, &search);
  for (const FoundPrefix& found : search.found) std::printf("%s\n", Line(found).c_str());
  // Incomplete is checked before empty, so an incomplete search that found nothing reports
  // Incomplete, not None.
  if (!search.unexamined.empty()) {
    std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, Incomplete(search).c_str());
    return Listing::Incomplete;
  }
  if (search.found.empty()) {
    std::fprintf(stderr, "%s: %s\n", program_invocation_short_name,
                 WhereSearched(roots, search).c_str());
    return Listing::None;
  }
  return Listing::Whole;
}

}  // namespace linux_program
