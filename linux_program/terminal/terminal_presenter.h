// The program's message boxes on a terminal: the layer's presenter
// (platform/setup.h) for a person at a terminal, and for the scripts that
// read what was shown.
//
// A person reads a box as a box reads: its caption with its icon as a word,
// its text, and for a question the answers it takes:
//
//   ＰＬＯＶＩＫアイランド (information)
//   <text>
//   [y/n] y
//
// A script reads the record, on standard output when that is no terminal
// (a log, a pipe): each box between marker lines a script can find, and
// after a question the answer taken.
//
//   [MessageBox] caption=<caption> style=0x<style>
//   <text>
//   [/MessageBox]
//   (y/n)? y
//
// The question itself is asked where the person is, as interactive tools
// ask: on the controlling terminal (/dev/tty, opened for the question), or
// on standard error where there is none. The answer is one line read from
// standard input: y, yes, n or no in any letter case (はい, いいえ), with
// blanks around it allowed; anything else is asked again, a few times, and
// then taken as No, as is the end of input. OK/Cancel takes the same
// answers. A line is read whole but only its start is kept, so a long one
// costs no more than its reading.
//
// Signals are held from a question answered Yes until the next box that
// asks nothing (the outcome) has been shown (run/signal_hold.h).
#pragma once

#include <string>

#include "linux_program/run/signal_hold.h"
#include "platform/setup.h"

namespace linux_program {

class TerminalPresenter : public platform::BoxPresenter {
 public:
  // `answerYes` (-y): questions are answered Yes without reading anything.
  TerminalPresenter(bool answerYes, SignalHold* hold) : answerYes_(answerYes), hold_(hold) {}

  bool Show(const std::string& caption, const std::string& text, UINT style, bool asks) override;

 private:
  const bool answerYes_;
  SignalHold* const hold_;
};

// A box as a person reads it, in UTF-8: the caption with the icon's word,
// then the text; each ends with a line end.
std::string BoxForPerson(const std::string& caption, const std::string& text, UINT style);

// A box as the record holds it, in UTF-8: the marker lines around the text;
// ends with a line end. After a question the record adds AnswerRecord.
std::string BoxRecord(const std::string& caption, const std::string& text, UINT style);
std::string AnswerRecord(bool yes);

}  // namespace linux_program
