// The desktop's windows around the run: where the exe cannot be used, where
// the search found no prefix or several, where Wine stands in the way.
// Each says what the terminal says in its line, and lets the player go on
// where the terminal would need another command.
#pragma once

#include <string>
#include <vector>

#include "linux_program/search/prefix_search.h"
#include "linux_program/wine_guard/wine_server.h"

namespace linux_program {

// The exe cannot be used: the exe's own box for a broken package, with
// `refusal` (the terminal's line) under it. Nothing is asked.
void ShowBrokenExe(const std::string& refusal);

// No prefix holds the game: the exe's box for a game not installed, with
// where the search looked and what it skipped, and a button to choose a
// prefix's directory by hand. The directory chosen, or "" for none.
std::string ChoosePrefixByHand(const std::string& where, const std::vector<std::string>& skipped,
                               const std::string& home);

// Several prefixes hold the game: a list to choose from, none chosen
// beforehand, and the places that could not be read. The index chosen in
// `found`, or -1 for none.
int ChooseAmong(const std::vector<FoundPrefix>& found, const std::vector<std::string>& skipped);

// Wine runs in the prefix, or may: what to close, and a button to look
// again. Stays up while the guard looks again (`Looking`); `Close` takes it
// away.
class WineWindow {
 public:
  WineWindow() = default;
  ~WineWindow() { Close(); }
  WineWindow(const WineWindow&) = delete;
  WineWindow& operator=(const WineWindow&) = delete;

  // Shows what `guard` found; true when the player asks to look again.
  bool LookAgain(const WineGuard& guard);
  // Says that the guard is looking again.
  void Looking();
  void Close();

 private:
  void* window_ = nullptr;  // GtkWidget*, kept out of this header
};

// Nothing could be updated: `primary` with `secondary` under it.
void ShowFailure(const std::string& primary, const std::string& secondary);

}  // namespace linux_program
