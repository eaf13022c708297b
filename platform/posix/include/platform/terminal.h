// The terminal's message boxes (the POSIX layer's MessageBoxA), as the
// Linux program drives them.
#pragma once

#include <string>

namespace platform {

// From now on questions are answered Yes without reading standard input.
void AnswerQuestionsYes();

struct ShownBox {
  std::string text;  // code page 932
  unsigned style;
  int result;  // the button that closed it: IDYES, IDNO, IDOK, ...
};

// The last box shown; false when none was.
bool LastShownBox(ShownBox* box);

// Lets the signals held since a question was answered Yes take effect.
void ReleaseHeldSignals();

}  // namespace platform
