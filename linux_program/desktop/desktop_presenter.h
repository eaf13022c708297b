// The program's message boxes as desktop windows: the layer's presenter
// (platform/setup.h) for a player who started the program from the file
// manager. Each box is a GTK message dialog with the exe's caption as its
// title, its text and its icon; a question has the buttons はい and いいえ
// (Alt+Y, Alt+N; Enter takes はい, as the exe's box does; closing the
// window or Escape is No). Above the question stand what the terminal
// prints before it: the release and the game.
//
// A box that asks nothing (the outcome) is kept and shown once the run has
// let the prefix go (ShowKept): the player may start the game while it is
// up. Standard output, where it is no terminal, holds the record of every
// box as the terminal's presenter writes it (terminal/terminal_presenter.h).
//
// Signals are held from a question answered Yes until the next box that
// asks nothing (run/signal_hold.h).
#pragma once

#include <string>
#include <vector>

#include "linux_program/run/signal_hold.h"
#include "platform/setup.h"

namespace linux_program {

class DesktopPresenter : public platform::BoxPresenter {
 public:
  explicit DesktopPresenter(SignalHold* hold) : hold_(hold) {}

  // Lines (UTF-8) shown above the next question.
  void SetHeader(std::vector<std::string> lines) { header_ = std::move(lines); }

  bool Show(const std::string& caption, const std::string& text, UINT style, bool asks) override;

  // Shows each box kept since the last call, the last one with `secondary`
  // (UTF-8; "" for none) under its text. False when none was kept.
  bool ShowKept(const std::string& secondary);

 private:
  struct Box {
    std::string caption;
    std::string text;
    UINT style;
  };

  SignalHold* const hold_;
  std::vector<std::string> header_;
  std::vector<Box> kept_;
};

}  // namespace linux_program
