// DecidePrefix chooses; ChoosePrefix and ListPrefixes tell the search's
// outcome on the terminal.
// The prefix chosen is the settings' prefix, which the drives, the registry
// and the Wine guard take exactly as they take WINEPREFIX.
#include "linux_program/search/prefix_choice.h"

#include <errno.h>

#include <cstdio>

#include "linux_program/run/one_line.h"
#include "linux_program/search/prefix_search.h"

namespace linux_program {
namespace {

// Builds one tab-separated list line for a found prefix. ChoosePrefix uses it for its
// standard-error list and ListPrefixes for standard output, so both lists read the same way.
std::string Line(const FoundPrefix& found) {
  return OneLine(found.path, true) + "\t" + OneLine(found.launcher, true) + "\t" +
         OneLine(found.directory, true);
}

// Every message carries the program's short name, which comes from errno.h, and the message is
// passed through OneLine first so that it stays on one line.
void Say(const std::string& line) {
  std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, OneLine(line, false).c_str());
}

// Records skipped, and places that could not be examined, each once.
void TellSkipped(const PrefixSearch& search) {
  // Skipped records are told before unexamined places, and both come before any verdict. The
  // search has already removed duplicate lines from each list.
  for (const std::string& line : search.skipped) Say(line);
  for (const std::string& line : search.unexamined) Say(line);
}

}  // namespace

// The choice starts as Chosen, so each early return means Chosen unless it is set to Refused. On
// refusal, settings->prefix is left as it was.
PrefixDecision DecidePrefix(const std::string& keyPath, Settings* settings) {
  PrefixDecision decision;
  decision.choice = PrefixChoice::Chosen;
  if (settings->prefixOption) {
    if (settings->NamesOwnRegistry()) {
      decision.choice = PrefixChoice::Refused;
    } else {
      settings->prefix = WithoutTrailingSlashes(*settings->prefixOption);
    }
    return decision;
  }
  // If the program's own registry variables are set or WINEPREFIX is given, nothing is searched
  // here and settings->prefix is left untouched.
  if (settings->NamesOwnRegistry() || settings->winePrefix) return decision;
  // This flag tells ChoosePrefix that roots and search hold a real search worth reporting.
  decision.searched = true;
  decision.roots = RootsFor(*settings);
  SearchPrefixes(decision.roots, keyPath, &decision.search);
  const std::vector<FoundPrefix>& found = decision.search.found;
  // Past a place it could not examine, the search chooses nothing.
  if (!decision.search.unexamined.empty()) {
    decision.choice = PrefixChoice::Incomplete;
  } else if (found.size() == 1) {
    // Trailing slashes are stripped here just as they are for --prefix.
    settings->prefix = WithoutTrailingSlashes(found.front().path);
  } else {
    decision.choice = found.empty() ? PrefixChoice::NotFound : PrefixChoice::Several;
  }
  return decision;
}

PrefixChoice ChoosePrefix(const std::string& keyPath, Settings* settings) {
  const PrefixDecision decision = DecidePrefix(keyPath, settings);
  const PrefixSearch& search = decision.search;
  if (decision.choice == PrefixChoice::Refused) {
    std::fprintf(stderr,
                 "%s: --prefix: PLOVIK_REGISTRY or PLOVIK_DRIVE_C is set and names the registry "
                 "and drives instead: unset them to use a prefix\n",
                 program_invocation_short_name);
    return decision.choice;
  }
  // The prefix came from a variable or option, so there is nothing found to tell.
  if (!decision.searched) return decision.choice;
  TellSkipped(search);
  if (decision.choice == PrefixChoice::Incomplete) {
    std::fprintf(
        stderr, "%s: %s: name the prefix to update with --prefix DIR (or WINEPREFIX=DIR)%s\n",
        program_invocation_short_name, Incomplete(search).c_str(), search.found.empty() ? "" : ":");
    for (const FoundPrefix& found : search.found) {
      std::fprintf(stderr, "  %s\n", Line(found).c_str());
    }
  } else if (search.found.empty()) {
    std::fprintf(stderr, "%s: %s\n", program_invocation_short_name,
                 WhereSearched(decision.roots, search).c_str());
  } else if (search.found.size() > 1) {
    std::fprintf(stderr,
                 "%s: the game is in %zu Wine prefixes; name the one to update with --prefix DIR "
                 "(or WINEPREFIX=DIR):\n",
                 program_invocation_short_name, search.found.size());
    for (const FoundPrefix& found : search.found) {
      std::fprintf(stderr, "  %s\n", Line(found).c_str());
    }
  } else {
    // The only case left is a single found prefix with the choice Chosen. The launcher is printed
    // as is because the search sets it from fixed names.
    const FoundPrefix& found = search.found.front();
    std::fprintf(stderr, "Found the game in the Wine prefix %s (%s), its directory %s\n",
                 OneLine(found.path, false).c_str(), found.launcher.c_str(),
                 OneLine(found.directory, false).c_str());
  }
  return decision.choice;
}

// This ignores --prefix and WINEPREFIX and always searches. The found prefixes go to standard
// output before the verdict, and unexamined places are checked before emptiness, so a list with
// gaps is reported as Incomplete even when some prefixes were found.
Listing ListPrefixes(const Settings& settings, const std::string& keyPath) {
  const SearchRoots roots = RootsFor(settings);
  PrefixSearch search;
  SearchPrefixes(roots, keyPath, &search);
  TellSkipped(search);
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
