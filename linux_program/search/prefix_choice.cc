// ChoosePrefix and ListPrefixes: the search's outcome told on the terminal.
// The prefix chosen is the settings' prefix, which the drives, the registry
// and the Wine guard take exactly as they take WINEPREFIX.
#include "linux_program/search/prefix_choice.h"

#include <errno.h>

#include <cstdio>

#include "linux_program/run/one_line.h"
#include "linux_program/search/prefix_search.h"

namespace linux_program {
namespace {

std::string Line(const FoundPrefix& found) {
  return OneLine(found.path, true) + "\t" + OneLine(found.launcher, true) + "\t" +
         OneLine(found.directory, true);
}

void Say(const std::string& line) {
  std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, OneLine(line, false).c_str());
}

void Search(const Settings& settings, const std::string& keyPath, SearchRoots* roots,
            PrefixSearch* search) {
  *roots = RootsFor(settings);
  SearchPrefixes(*roots, keyPath, search);
  for (const std::string& line : search->skipped) Say(line);
  for (const std::string& line : search->unexamined) Say(line);
}

}  // namespace

PrefixChoice ChoosePrefix(const std::string& keyPath, Settings* settings) {
  const bool variables = settings->NamesOwnRegistry();
  if (settings->prefixOption) {
    if (variables) {
      std::fprintf(stderr,
                   "%s: --prefix: PLOVIK_REGISTRY or PLOVIK_DRIVE_C is set and names the registry "
                   "and drives instead: unset them to use a prefix\n",
                   program_invocation_short_name);
      return PrefixChoice::Refused;
    }
    settings->prefix = WithoutTrailingSlashes(*settings->prefixOption);
    return PrefixChoice::Chosen;
  }
  if (variables || settings->winePrefix) return PrefixChoice::Chosen;
  SearchRoots roots;
  PrefixSearch search;
  Search(*settings, keyPath, &roots, &search);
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
  settings->prefix = WithoutTrailingSlashes(found.path);
  return PrefixChoice::Chosen;
}

Listing ListPrefixes(const Settings& settings, const std::string& keyPath) {
  SearchRoots roots;
  PrefixSearch search;
  Search(settings, keyPath, &roots, &search);
  for (const FoundPrefix& found : search.found) std::printf("%s\n", Line(found).c_str());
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
